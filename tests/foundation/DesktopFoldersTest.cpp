// The two folders: a portable copy keeps the user's files beside it, anything else uses the
// per-user folder; resources beside the executable or under the installation's share folder.
#include "foundation/DesktopFolders.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QProcessEnvironment environment(std::initializer_list<std::pair<const char*, QString>> values)
{
    QProcessEnvironment env;
    for (const auto& [name, value] : values)
        env.insert(QString::fromLatin1(name), value);
    return env;
}

unsigned modeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
}

TEST(DesktopFolders, TheBaseFoldersFollowTheEnvironmentAndFallBackUnderHome)
{
    struct Case
    {
        QProcessEnvironment env;
        QString data, config;
    };
    const Case cases[] = {
        {environment({{"HOME", "/home/ann"}}), "/home/ann/.local/share", "/home/ann/.config"},
        {environment({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/x/data"}, {"XDG_CONFIG_HOME", "/x/conf/"}}),
         "/x/data", "/x/conf"},
        // A relative path is ignored: the desktop takes only absolute base folders.
        {environment({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", ""}}),
         "/home/ann/.local/share", "/home/ann/.config"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopFolders::DataHome(c.env), c.data);
        EXPECT_EQ(DesktopFolders::ConfigHome(c.env), c.config);
    }
}

class DesktopFoldersFind : public ::testing::Test
{
protected:
    TempProgramFolder root;
    const QProcessEnvironment env = environment({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/home/ann/data"}});

    QString make(const QString& relative) const
    {
        QDir().mkpath(root.file(relative));
        return root.file(relative);
    }
};

// A build reads beside itself and writes to the per-user folder; a folder holding the settings
// file is a portable copy; an installation reads its share folder, whatever the prefix.
TEST_F(DesktopFoldersFind, EachLayoutGetsItsTwoFolders)
{
    struct Case
    {
        const char* executable;
        QStringList files; // made under the root before the folders are found
        const char* resources;
        const char* user; // relative to the root, or absolute
        bool portable;
    };
    const Case cases[] = {
        {"build/bin", {"build/bin/alarm.wav"}, "build/bin", "/home/ann/data/brevant", false},
        {"stick/", {"stick/alarm.wav", "stick/Zov.ini"}, "stick", "stick", true},
        {"my prefix/bin",
         {"my prefix/share/brevant/Help/Index.htm"},
         "my prefix/share/brevant",
         "/home/ann/data/brevant",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        make(c.executable);
        for (const QString& file : c.files) {
            make(QFileInfo(file).path());
            root.write(file, "");
        }
        const DesktopFolders::Places p = DesktopFolders::Find(root.file(c.executable), env);
        EXPECT_EQ(p.Resources, root.file(c.resources));
        EXPECT_EQ(p.User, c.user[0] == '/' ? QString(c.user) : root.file(c.user));
        EXPECT_EQ(p.Portable, c.portable);
    }
}

TEST_F(DesktopFoldersFind, NothingIsMadeWhileTheFoldersAreFound)
{
    const QString bin = make("bin");
    const QProcessEnvironment here = environment({{"XDG_DATA_HOME", root.file("data")}});
    EXPECT_EQ(DesktopFolders::Find(bin, here).User, root.file("data/brevant"));
    EXPECT_FALSE(QFileInfo::exists(root.file("data")));
}

TEST_F(DesktopFoldersFind, TheUserFolderAndTheMissingFoldersAboveItAreOwnerOnly)
{
    const QString user = root.file("home/.local/share/brevant");
    ASSERT_EQ(DesktopFolders::MakeUserFolder(user), QString());
    for (const QString& made :
         {root.file("home"), root.file("home/.local"), root.file("home/.local/share"), user})
        EXPECT_EQ(modeOf(made), 0700u) << made.toStdString();
    // Made again, it is simply there.
    EXPECT_EQ(DesktopFolders::MakeUserFolder(user), QString());
    root.write("file", "");
    EXPECT_EQ(DesktopFolders::MakeUserFolder(root.file("file")), "is not a folder");
}

// A folder that is there is used only when it is the user's alone; it is never changed.
TEST_F(DesktopFoldersFind, AUserFolderOthersCanWriteOrALinkIsRefusedInWords)
{
    const QString open = make("open");
    ::chmod(QFile::encodeName(open).constData(), 0777);
    EXPECT_EQ(DesktopFolders::MakeUserFolder(open), "can be written by other users");
    EXPECT_EQ(modeOf(open), 0777u);
    ASSERT_TRUE(QFile::link(make("elsewhere"), root.file("link")));
    EXPECT_EQ(DesktopFolders::MakeUserFolder(root.file("link")), "is a link");
}

} // namespace
