// The login start entry: written for this very executable, read back as the switch's state,
// removed, and started by the desktop's own launcher as the session would start it.
#include "foundation/AutostartEntry.h"
#include "TempProgramFolder.h"
#include "foundation/cSharedLogging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class AutostartEntryTest : public ::testing::Test
{
protected:
    void SetUp() override { SetProgramLog(&log); }
    void TearDown() override
    {
        log.setNOLOGGING(true);
        SetProgramLog(nullptr);
    }
    TempProgramFolder home;
    cSharedLogging log{home.path()};
    QString folder() const { return home.file("config/autostart"); }
};

TEST(AutostartExec, TheExecutableIsOneQuotedArgumentWhateverItsName)
{
    // Inside the quotes `"`, `` ` ``, `$` and `\` are escaped, then every `\` of the value doubled.
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/Zov2", R"("/usr/bin/Zov2")"},
        {"/home/ann/My Programs/Zov2", R"("/home/ann/My Programs/Zov2")"},
        {R"(/opt/"new"/Zov2)", R"("/opt/\\"new\\"/Zov2")"},
        {"/opt/$HOME/`x`/Zov2", R"("/opt/\\$HOME/\\`x\\`/Zov2")"},
        {R"(/opt/a\b/Zov2)", R"("/opt/a\\\\b/Zov2")"},
        {"/opt/100%/Zov2", R"("/opt/100%%/Zov2")"},
    };
    for (const auto& [path, exec] : cases)
        EXPECT_EQ(AutostartEntry::ExecArgument(path), exec) << path.toStdString();
}

TEST_F(AutostartEntryTest, TheSwitchWritesReadsAndRemovesTheEntry)
{
    const AutostartEntry entry(folder(), "/opt/brevant/bin/Zov2");
    EXPECT_FALSE(entry.Exists());
    EXPECT_TRUE(entry.ShownOn(true)) << "the first setup offers it";
    EXPECT_FALSE(entry.ShownOn(false));

    ASSERT_TRUE(entry.Apply(true));
    EXPECT_EQ(entry.FilePath(), folder() + "/example.kestrelon.Brevant.desktop");
    EXPECT_TRUE(entry.Exists());
    EXPECT_TRUE(entry.ShownOn(false));
    const QByteArray text = home.read("config/autostart/example.kestrelon.Brevant.desktop");
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/brevant/bin/Zov2\" --autostart\n"));

    ASSERT_TRUE(entry.Apply(false));
    EXPECT_FALSE(entry.Exists());
    EXPECT_TRUE(entry.Apply(false)) << "nothing to remove is no failure";
}

TEST_F(AutostartEntryTest, AnEntryForAnotherCopyIsReplacedNotDuplicated)
{
    ASSERT_TRUE(AutostartEntry(folder(), "/old/copy/Zov2").Apply(true));
    const AutostartEntry entry(folder(), "/new/copy/Zov2");
    EXPECT_TRUE(entry.Exists());
    ASSERT_TRUE(entry.Apply(true));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"example.kestrelon.Brevant.desktop"});
    EXPECT_EQ(home.read("config/autostart/example.kestrelon.Brevant.desktop"), entry.Text().toUtf8());
}

TEST_F(AutostartEntryTest, WithoutAFolderNothingIsWritten)
{
    const AutostartEntry entry(QString(), "/usr/bin/Zov2");
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.Apply(true));
}

TEST_F(AutostartEntryTest, TheDesktopsLauncherStartsThisVeryExecutable)
{
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty())
        GTEST_SKIP() << "no gio to launch desktop entries";
    // A stand-in for the program in a folder whose name needs every kind of quoting. ("%" is left
    // out: the launcher of this desktop checks the path before it undoes the "%%".)
    const QString copy = home.file(R"(My "Brevant" $copy `x` a\b)");
    QDir().mkpath(copy);
    const QString record = home.file("started-with");
    home.write(QDir(home.path()).relativeFilePath(copy + "/Zov2"),
               "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" + QFile::encodeName(record) +
                   ".tmp\" && mv \"" + QFile::encodeName(record) + ".tmp\" \"" + QFile::encodeName(record) +
                   "\"\n");
    QFile::setPermissions(copy + "/Zov2", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const AutostartEntry entry(folder(), copy + "/Zov2");
    ASSERT_TRUE(entry.Apply(true));

    QProcess launcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.file("config"));
    env.insert("XDG_DATA_HOME", home.file("data"));
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    launcher.setProcessEnvironment(env);
    launcher.start(gio, {"launch", entry.FilePath()});
    ASSERT_TRUE(launcher.waitForFinished(30000));
    const QDeadlineTimer deadline(30000); // only stops a hung run
    while (!QFile::exists(record) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(home.read("started-with"), QFile::encodeName(copy) + "/Zov2\n--autostart\n");
}

} // namespace
