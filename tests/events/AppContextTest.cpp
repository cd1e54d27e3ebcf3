// The program context's two folders and the silent start that a login start forces.
#include "EventsTestBase.h"
#include "TempProgramFolder.h"
#include "events/clsReminder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class AppContextTest : public EventsTestBase
{
};

TEST_F(AppContextTest, AStartAtLoginIsSilentWhateverTheSettingHolds)
{
    const std::tuple<const char*, bool, bool> cases[] = {
        {"", false, false}, {"SILENTSTART, 0 \r\n", false, false}, {"SILENTSTART,-1 \r\n", false, true},
        {"", true, true},   {"SILENTSTART, 0 \r\n", true, true},
    };
    for (const auto& [file, atLogin, silent] : cases) {
        LoadSettingsFile(file);
        ctx.StartedAtLogin = atLogin;
        EXPECT_EQ(ctx.SilentStart(), silent) << file << atLogin;
    }
}

// The user's files follow the user's folder; the sound the program brings lies among its resources.
TEST_F(AppContextTest, TheUsersFilesAndTheResourcesHaveTheirOwnFolders)
{
    LoadSettingsFile("OWNER,Ann\r\n");
    ctx.SetResourceFolder("/usr/share/brevant/");
    EXPECT_EQ(ctx.ResourceFolder, "/usr/share/brevant");
    EXPECT_EQ(ctx.SettingsFilePath, folder.file("Zov.ini"));
    EXPECT_EQ(ctx.DataFolder(), folder.path());
    EXPECT_EQ(ctx.SharedFolder(), folder.path());
    EXPECT_EQ(modFilenames::DefaultWavFile(ctx), "/usr/share/brevant/alarm.wav");
    ctx.SetProgramFolder(folder.path());
    EXPECT_EQ(ctx.ResourceFolder, folder.path()) << "a portable copy keeps both together";
}

// Events that may run a file are taken only from a folder of the user's own; another data folder
// gives way to the user's folder, and the user is told why.
TEST_F(AppContextTest, ADataPathThatIsNotTheUsersOwnFolderGivesWayToTheUsersFolder)
{
    QDir().mkdir(folder.file("data"));
    QDir().mkdir(folder.file("open"));
    ::chmod(QFile::encodeName(folder.file("open")).constData(), 0777);
    QFile::link(folder.file("data"), folder.file("link"));
    const struct
    {
        const char* path;
        const char* refusal;
        bool used;
    } cases[] = {
        {"data", "", true},
        {"open", "can be written by other users", false},
        {"link", "is a link", false},
        // Not there: nothing to load, as before, and the saves say so.
        {"missing", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LoadSettingsFile("OWNER,Ann\r\nDATAPATH," + folder.file(c.path).toLatin1() + "\r\n");
        EXPECT_EQ(ctx.DataPathRefusal(), c.refusal);
        EXPECT_EQ(ctx.DataFolder(), c.used ? folder.file(c.path) : folder.path());
    }
    // Judged once for each setting: the files of one run stay in one folder.
    LoadSettingsFile("OWNER,Ann\r\nDATAPATH," + folder.file("data").toLatin1() + "\r\n");
    EXPECT_EQ(ctx.DataFolder(), folder.file("data"));
    ::chmod(QFile::encodeName(folder.file("data")).constData(), 0777);
    EXPECT_EQ(ctx.DataFolder(), folder.file("data"));
}

// The event file a start loads, told before the program runs from the settings file alone: in the
// data folder the settings name, by the same rule as the running program's.
TEST_F(AppContextTest, TheEventFileIsTheDataFoldersOrTheUsers)
{
    TempProgramFolder user;
    QDir().mkdir(user.file("data"));
    QDir().mkdir(user.file("open"));
    ::chmod(QFile::encodeName(user.file("open")).constData(), 0777);
    EXPECT_EQ(AppContext::EventFileBytesAt(user.path()), 0) << "no file anywhere";

    user.write("Events.xml", QByteArray(300, 'u'));
    EXPECT_EQ(AppContext::EventFileBytesAt(user.path()), 300);

    user.write("Zov.ini", "OWNER,Bob\r\nDATAPATH," + user.file("data").toUtf8() + "\r\n");
    EXPECT_EQ(AppContext::EventFileBytesAt(user.path()), 0) << "the data folder holds no file yet";
    user.write("data/Events.xml", QByteArray(7000, 'd'));
    EXPECT_EQ(AppContext::EventFileBytesAt(user.path()), 7000);

    user.write("open/Events.xml", QByteArray(900, 'o'));
    user.write("Zov.ini", "OWNER,Bob\r\nDATAPATH," + user.file("open").toUtf8() + "\r\n");
    EXPECT_EQ(AppContext::EventFileBytesAt(user.path()), 300) << "a folder not the user's own gives way";

    user.write("Zov.ini", QByteArray("\xff\xfe\x00garbage", 10));
    EXPECT_EQ(AppContext::EventFileBytesAt(user.path()), 300)
        << "settings that cannot be read name no folder";
}

} // namespace
