// Whether the shared folder is the one last read: the judgement, the outage's turns and the look
// at a real folder.
#include "events/SharedFolderState.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

using Reach = SharedFolderState::Reach;
using Look = SharedFolderState::Look;

const QString kFolder = "/mnt/share/";
constexpr dev_t kShareDevice = 41;
constexpr dev_t kMountPointDevice = 8;

TEST(SharedFolderStateTest, JudgesAFolderAgainstTheLastGoodLoad)
{
    struct Case
    {
        const char* what;
        std::optional<Look> loaded; // the last good load of kFolder, if any
        QString folder;
        Look now;
        Reach expected;
    };
    const Look shareWithList{true, kShareDevice, true};
    const Look shareWithoutList{true, kShareDevice, false};
    const Case cases[] = {
        {"never loaded: a folder is taken as it is",
         {},
         kFolder,
         {true, kMountPointDevice, false},
         Reach::Reachable},
        {"never loaded: no folder", {}, kFolder, {}, Reach::NoFolder},
        {"as loaded", shareWithList, kFolder, shareWithList, Reach::Reachable},
        {"the same without its trailing slash", shareWithList, "/mnt/share", shareWithList, Reach::Reachable},
        {"gone", shareWithList, kFolder, {}, Reach::NoFolder},
        {"its user list gone", shareWithList, kFolder, shareWithoutList, Reach::UserListGone},
        {"a mount point left empty",
         shareWithList,
         kFolder,
         {true, kMountPointDevice, false},
         Reach::OtherDevice},
        {"mounted again on a new device, with its list",
         shareWithList,
         kFolder,
         {true, 77, true},
         Reach::Reachable},
        {"loaded without a list, still without one", shareWithoutList, kFolder, shareWithoutList,
         Reach::Reachable},
        {"loaded without a list, empty on another device",
         shareWithoutList,
         kFolder,
         {true, kMountPointDevice, false},
         Reach::OtherDevice},
        {"its user list cannot be looked at",
         shareWithList,
         kFolder,
         {true, kShareDevice, false, true},
         Reach::Unreadable},
        {"never loaded: its user list cannot be looked at",
         {},
         kFolder,
         {true, kShareDevice, false, true},
         Reach::Unreadable},
        {"another folder than the one loaded",
         shareWithList,
         "/mnt/other/",
         {true, kMountPointDevice, false},
         Reach::Reachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedFolderState state;
        if (c.loaded)
            state.Loaded(kFolder, *c.loaded);
        EXPECT_EQ(state.Judge(c.folder, c.now), c.expected);
        EXPECT_EQ(SharedFolderState::Describe(c.expected).isEmpty(), c.expected == Reach::Reachable);
    }
}

TEST(SharedFolderStateTest, AnOutageBeginsAndEndsOnce)
{
    using Turn = SharedFolderState::Turn;
    SharedFolderState state;
    const Look share{true, kShareDevice, true};
    EXPECT_FALSE(state.Loaded(kFolder, share)) << "a first load ends no outage";
    EXPECT_EQ(state.Lost(Reach::NoAnswer), Turn::Began);
    EXPECT_EQ(state.Lost(Reach::NoAnswer), Turn::Same);
    EXPECT_TRUE(state.Outage());
    EXPECT_EQ(state.Lost(Reach::NoFolder), Turn::NewReason);
    EXPECT_EQ(state.Lost(Reach::NoFolder), Turn::Same);
    EXPECT_EQ(state.Lost(Reach::NoAnswer), Turn::NewReason) << "a reason that comes back is news again";
    state.SetOwnChangesWaiting(true);
    EXPECT_TRUE(state.Loaded(kFolder, share));
    EXPECT_FALSE(state.Outage());
    EXPECT_TRUE(state.OwnChangesWaiting()) << "only a write ends the wait";
    EXPECT_FALSE(state.Loaded(kFolder, share));
    EXPECT_EQ(state.Lost(Reach::NoAnswer), Turn::Began)
        << "a second outage is a new one, whatever its reason";
}

TEST(SharedFolderStateTest, LooksAtARealFolder)
{
    TempProgramFolder folder;
    const QString net = folder.file("net");
    EXPECT_FALSE(SharedFolderState::LookAt(net).folder);
    EXPECT_FALSE(SharedFolderState::LookAt("").folder) << "no folder is never the current one";
    ASSERT_TRUE(QDir(folder.path()).mkdir("net"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(net).constData(), &st), 0);
    Look look = SharedFolderState::LookAt(net);
    EXPECT_TRUE(look.folder);
    EXPECT_EQ(look.device, st.st_dev);
    EXPECT_FALSE(look.userList);
    folder.write("net/ZovShared.ini", "Ann\r\n");
    EXPECT_TRUE(SharedFolderState::LookAt(net + "/").userList);
    folder.write("plain", "");
    EXPECT_FALSE(SharedFolderState::LookAt(folder.file("plain")).folder) << "a file is no folder";
}

} // namespace
