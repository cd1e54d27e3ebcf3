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
#include <optional>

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

TEST(AutostartExec, AStringValueEscapesWhatTheEntryFormatReadsOtherwise)
{
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/Zov2", "/usr/bin/Zov2"},
        {R"(/opt/"q" 'a' 100%/Zov2)", R"(/opt/"q" 'a' 100%/Zov2)"},
        {R"(/opt/a\b/Zov2)", R"(/opt/a\\b/Zov2)"},
        {"/opt/a\tb\nc\rd", R"(/opt/a\tb\nc\rd)"},
        {" /lead", R"(\s/lead)"},
        {"", ""},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(AutostartEntry::StringValue(text), value) << text.toStdString();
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
    EXPECT_TRUE(text.contains("\nTryExec=/opt/brevant/bin/Zov2\n"));
    EXPECT_TRUE(text.contains("\nStartupWMClass=Brevant\n"));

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

// Two copies (the package and a portable one) each show the switch as it is for them, and one
// turned off leaves the other's entry alone.
TEST_F(AutostartEntryTest, EachCopyShowsTheSwitchAsItIsForItAndRemovesOnlyItsOwnEntry)
{
    const AutostartEntry package(folder(), "/usr/bin/Zov2");
    const AutostartEntry portable(folder(), "/home/ann/Brevant/Zov2");
    ASSERT_TRUE(package.Apply(true));
    EXPECT_TRUE(package.ShownOn(false));
    EXPECT_TRUE(package.NamesThisCopy());
    for (const bool firstSetup : {false, true}) {
        EXPECT_FALSE(portable.ShownOn(firstSetup)) << firstSetup;
        EXPECT_FALSE(portable.NamesThisCopy());
    }
    ASSERT_TRUE(portable.Apply(false));
    EXPECT_EQ(home.read("config/autostart/example.kestrelon.Brevant.desktop"), package.Text().toUtf8());
    ASSERT_TRUE(portable.Apply(true)); // turned on there: that copy starts at login now
    EXPECT_FALSE(package.ShownOn(false));
    EXPECT_TRUE(portable.ShownOn(false));
}

TEST_F(AutostartEntryTest, WithoutAFolderNothingIsWritten)
{
    const AutostartEntry entry(QString(), "/usr/bin/Zov2");
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.Apply(true));
}

// Where no entry can carry the path so that the program starts, none is written: a line break
// would add keys of its own (another Exec= that the desktop runs at every login).
TEST_F(AutostartEntryTest, APathTheEntryCannotCarryIsRefusedAndNothingWritten)
{
    const std::pair<QString, const char*> cases[] = {
        {"/tmp/x\nExec=/tmp/evil/Zov2", "a line break"},
        {"/tmp/x\r/Zov2", "a line break"},
        {"/tmp/tab\there/Zov2", "a control character"},
        {QStringLiteral("/tmp/next\u0085line/Zov2"), "a control character"},
        {QStringLiteral("/tmp/del\u007f/Zov2"), "a control character"},
        {QString::fromUtf8("/tmp/bad\xff/Zov2"), "bytes that are no UTF-8 text"},
        {QStringLiteral("/tmp/half") + QChar(0xD800) + QStringLiteral("/Zov2"),
         "bytes that are no UTF-8 text"},
        {R"(/tmp/a\b/Zov2)", R"(the character "\")"},
        {"/tmp/$HOME/Zov2", R"(the character "$")"},
        {"/tmp/`x`/Zov2", R"(the character "`")"},
        {"/tmp/My 100% Apps/Zov2", R"(the character "%")"},
    };
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path.toStdString());
        const AutostartEntry entry(folder(), path);
        EXPECT_TRUE(entry.Refusal().contains(QStringLiteral(": its name holds ") + why + "."))
            << entry.Refusal().toStdString();
        EXPECT_FALSE(entry.Refusal().contains(QLatin1Char('\n')));
        EXPECT_FALSE(entry.Apply(true));
        EXPECT_FALSE(entry.Exists());
    }
    EXPECT_EQ(AutostartEntry(folder(), "/opt/My Programs/Zov2").Refusal(), QString());
}

TEST(AutostartExec, AQuoteOrPercentInTheProgramsNameIsHandedOverByEnv)
{
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/Zov2", R"("/usr/bin/Zov2" --autostart)"},
        {"/opt/caf\u00e9 & more/Zov2", "\"/opt/caf\u00e9 & more/Zov2\" --autostart"},
        {"/opt/100%/Zov2", R"(env "/opt/100%%/Zov2" --autostart)"},
        {R"(/opt/"new"/Zov2)", R"(env "/opt/\\"new\\"/Zov2" --autostart)"},
        {"/opt/ann's/Zov2", R"(env "/opt/ann's/Zov2" --autostart)"},
    };
    for (const auto& [path, exec] : cases)
        EXPECT_EQ(AutostartEntry::ExecValue(path), exec) << path.toStdString();
}

// The words of a unit's ExecStart= as systemd reads them: quotes, C escapes and "%%". An escape
// systemd does not know would be kept with its backslash, so it fails here.
std::optional<QList<QByteArray>> ExecStartWords(QByteArray line)
{
    while (!line.isEmpty() && QByteArray(":-@+!").contains(line.front()))
        line.remove(0, 1);
    const auto at = [&](qsizetype i) { return i < line.size() ? line.at(i) : '\0'; };
    QList<QByteArray> words;
    QByteArray word;
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '%') {
            if (at(++i) != '%')
                return std::nullopt;
            word += c;
        } else if (c == '\\') {
            const char e = at(++i);
            if (e == '"' || e == '\\' || e == '\'')
                word += e;
            else if (e == 'x') {
                word += char(line.mid(i + 1, 2).toUShort(nullptr, 16));
                i += 2;
            } else
                return std::nullopt;
        } else {
            word += c;
        }
    }
    if (inWord)
        words << word;
    return words;
}

// The two ways a desktop starts its login entries, both for real: the launcher of GLib (GNOME,
// Xfce and others) and systemd's generator, which turns each entry into a service.
class AutostartLaunchTest : public AutostartEntryTest
{
protected:
    // A stand-in for the program in a folder whose name needs every kind of quoting the entry
    // can carry.
    void SetUp() override
    {
        AutostartEntryTest::SetUp();
        copy = home.file(QStringLiteral("we ird \"q\" 'a' caf\u00e9"));
        QDir().mkpath(copy);
        const QByteArray record = QFile::encodeName(home.file("started-with"));
        home.write(QDir(home.path()).relativeFilePath(copy + "/Zov2"),
                   "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" + record + ".tmp\" && mv \"" + record +
                       ".tmp\" \"" + record + "\"\n");
        QFile::setPermissions(copy + "/Zov2", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(entry().Apply(true));
    }
    AutostartEntry entry() const { return AutostartEntry(folder(), copy + "/Zov2"); }
    static QString generator() { return "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator"; }
    // Runs systemd's generator over the login entries as a login does; the service it made for
    // the entry, "" when it made none.
    QByteArray generatedService()
    {
        const QString out = home.file("units");
        QDir().mkpath(out);
        QProcess run;
        run.setProcessEnvironment(environment());
        run.start(generator(), {out, out, out});
        EXPECT_TRUE(run.waitForFinished(30000));
        generatorErrors = run.readAllStandardError();
        return home.read("units/app-example.kestrelon.Brevant@autostart.service");
    }
    // Launches the entry as GLib's launcher does; its exit code.
    int gioLaunch(const QString& gio)
    {
        QProcess launcher;
        launcher.setProcessEnvironment(environment());
        launcher.start(gio, {"launch", entry().FilePath()});
        EXPECT_TRUE(launcher.waitForFinished(30000));
        launcherErrors = launcher.readAllStandardError();
        return launcher.exitCode();
    }
    QByteArray generatorErrors;
    QByteArray launcherErrors;
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.file("config"));
        env.insert("XDG_CONFIG_DIRS", home.file("no-system-config"));
        env.insert("XDG_DATA_HOME", home.file("data"));
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        return env;
    }
    QString copy;
};

TEST_F(AutostartLaunchTest, TheEntryIsValid)
{
    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    if (validate.isEmpty())
        GTEST_SKIP() << "no desktop-file-validate";
    QProcess check;
    check.start(validate, {entry().FilePath()});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    EXPECT_EQ(check.readAllStandardOutput(), QByteArray());
}

TEST_F(AutostartLaunchTest, TheDesktopsLauncherStartsThisVeryExecutable)
{
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty())
        GTEST_SKIP() << "no gio to launch desktop entries";
    EXPECT_EQ(gioLaunch(gio), 0) << launcherErrors.toStdString();
    const QString record = home.file("started-with");
    const QDeadlineTimer deadline(30000); // only stops a hung run
    while (!QFile::exists(record) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(home.read("started-with"), QFile::encodeName(copy) + "/Zov2\n--autostart\n");
}

// Once the program is removed, its entry starts nothing at the next login.
TEST_F(AutostartLaunchTest, AnEntryWhoseProgramIsGoneStartsNothing)
{
    ASSERT_TRUE(QFile::remove(copy + "/Zov2"));
    const QString gio = QStandardPaths::findExecutable("gio");
    const bool systemd = QFileInfo(generator()).isExecutable();
    if (gio.isEmpty() && !systemd)
        GTEST_SKIP() << "neither gio nor systemd's autostart generator";
    if (!gio.isEmpty()) {
        EXPECT_NE(gioLaunch(gio), 0);
    }
    if (systemd) {
        EXPECT_EQ(generatedService(), QByteArray());
    }
    EXPECT_FALSE(QFile::exists(home.file("started-with")));
}

TEST_F(AutostartLaunchTest, SystemdsGeneratorMakesAServiceThatRunsThisVeryExecutable)
{
    if (!QFileInfo(generator()).isExecutable())
        GTEST_SKIP() << "no systemd autostart generator";
    const QByteArray unit = generatedService();
    ASSERT_FALSE(unit.isEmpty()) << generatorErrors.toStdString();
    QByteArray execStart;
    for (const QByteArray& line : unit.split('\n'))
        if (line.startsWith("ExecStart="))
            execStart = line.mid(10);
    const std::optional<QList<QByteArray>> words = ExecStartWords(execStart);
    ASSERT_TRUE(words) << execStart.toStdString();
    ASSERT_EQ(words->size(), 3) << execStart.toStdString();
    EXPECT_TRUE(words->at(0).endsWith("/env")) << execStart.toStdString();
    EXPECT_EQ(words->mid(1), (QList<QByteArray>{QFile::encodeName(copy) + "/Zov2", "--autostart"}));
}

} // namespace
