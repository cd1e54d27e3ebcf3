// The program context's two folders and the silent start that a login start forces.
#include "EventsTestBase.h"
#include "events/clsReminder.h"

#include <gtest/gtest.h>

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

} // namespace
