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

// The trailing slash is kept here on purpose: a case below judges "/mnt/share" against this load
// and still expects Reachable, so Judge compares folders with and without a trailing slash as the
// same.
const QString kFolder = "/mnt/share/";
// Only the difference between these two matters: one stands for the share's device, the other for
// the bare mount point's device.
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
    // Positional fields, going by LookAt's test: folder found, its device, then whether the user
    // list is there.
    const Look shareWithList{true, kShareDevice, true};
    const Look shareWithoutList{true, kShareDevice, false};
    // A share without a list that held the user's own file, and one that held others' files only.
    const Look shareWithOwnFile{true, kShareDevice, false, false, true, true};
    const Look shareWithOthersFiles{true, kShareDevice, false, false, true, false};
    constexpr dev_t remounted = 77; // FUSE, NFS and CIFS take a new device at every mount
    // Read together, the cases give these rules. A list-less load accepts a new device only if the
    // folder has entries, and also the user's own file when the load saw one. A load with a list
    // never accepts a folder that lacks it. An unreadable list beats every other finding. Any
    // folder other than the loaded one is taken as it is.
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
        {"loaded without a list, mounted again with the user's own file",
         shareWithOwnFile,
         kFolder,
         {true, remounted, false, false, true, true},
         Reach::Reachable},
        {"loaded without a list, on another device without the user's own file it held",
         shareWithOwnFile,
         kFolder,
         {true, remounted, false, false, true, false},
         Reach::OtherDevice},
        {"loaded without a list, empty on another device though it held the user's own file",
         shareWithOwnFile,
         kFolder,
         {true, remounted},
         Reach::OtherDevice},
        {"loaded without a list or the user's own file, mounted again with files in it",
         shareWithOthersFiles,
         kFolder,
         {true, remounted, false, false, true, false},
         Reach::Reachable},
        {"mounted again with the user's own file but without the list it had",
         shareWithList,
         kFolder,
         {true, remounted, false, false, true, true},
         Reach::UserListGone},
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
    // Each case starts from a fresh state. Loaded always records kFolder, so a case's folder field
    // alone decides whether the memory applies.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedFolderState state;
        if (c.loaded)
            state.Loaded(kFolder, *c.loaded);
        EXPECT_EQ(state.Judge(c.folder, c.now), c.expected);
        // Only Reachable has an empty description, so every other reason has text to show the
        // user.
        EXPECT_EQ(SharedFolderState::Describe(c.expected).isEmpty(), c.expected == Reach::Reachable);
    }
}

TEST(SharedFolderStateTest, AnOutageBeginsAndEndsOnce)
{
    using Turn = SharedFolderState::Turn;
    SharedFolderState state;
    const Look share{true, kShareDevice, true};
    // Loaded returns true only when it ends an outage that Lost began.
    EXPECT_FALSE(state.Loaded(kFolder, share)) << "a first load ends no outage";
    EXPECT_EQ(state.Lost(Reach::NoAnswer), Turn::Began);
    EXPECT_EQ(state.Lost(Reach::NoAnswer), Turn::Same);
    EXPECT_TRUE(state.Outage());
    // A change of reason is reported once as NewReason, and repeats of it are Same.
    EXPECT_EQ(state.Lost(Reach::NoFolder), Turn::NewReason);
    EXPECT_EQ(state.Lost(Reach::NoFolder), Turn::Same);
    EXPECT_EQ(state.Lost(Reach::NoAnswer), Turn::NewReason) << "a reason that comes back is news again";
    // Set during the outage, the waiting flag must survive the Loaded that ends it.
    state.SetOwnChangesWaiting(true);
    EXPECT_TRUE(state.Loaded(kFolder, share));
    EXPECT_FALSE(state.Outage());
    EXPECT_TRUE(state.OwnChangesWaiting()) << "only a write ends the wait";
    // With no outage left to end, a repeated load returns false.
    EXPECT_FALSE(state.Loaded(kFolder, share));
    EXPECT_EQ(state.Lost(Reach::NoAnswer), Turn::Began)
        << "a second outage is a new one, whatever its reason";
}

TEST(SharedFolderStateTest, AnOutageIsToldOnceItLastsOnEitherClock)
{
    using Moment = SharedFolderState::Moment;
    // Going by the cases, Moment's first member is the monotonic clock and its second the wall
    // clock. An outage is told once either clock has moved QuietMs from where Lost put it, in
    // either direction. For example, lost at {1000, 5000}, a wall clock moved back to 5000 - quiet
    // is told, while {1000 + quiet - 1, 5000 + quiet - 1} is not.
    constexpr qint64 quiet = SharedFolderState::QuietMs;
    const Look share{true, kShareDevice, true};
    const struct
    {
        const char* what;
        Moment later;
        bool told;
    } cases[] = {
        {"a moment later", {1000 + quiet - 1, 5000 + quiet - 1}, false},
        {"the quiet time later", {1000 + quiet, 5000 + quiet}, true},
        {"the wall clock set forward", {1000, 5000 + quiet}, true},
        {"the wall clock set back", {1000, 5000 - quiet}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SharedFolderState state;
        state.Loaded(kFolder, share);
        // The Moment given to Lost is where both clocks start counting for TellOutage.
        state.Lost(Reach::NoAnswer, {1000, 5000});
        EXPECT_FALSE(state.TellOutage({1000, 5000}));
        EXPECT_EQ(state.TellOutage(c.later), c.told);
        // Ten quiet times on: a case told at c.later must return false here, and an untold one is
        // told now, so each outage is told once at most.
        EXPECT_EQ(state.TellOutage({1000 + 10 * quiet, 5000 + 10 * quiet}), !c.told) << "told once at most";
        EXPECT_TRUE(state.OutageTold());
        // A good load ends the outage and clears the told flag, so the next outage starts untold.
        EXPECT_TRUE(state.Loaded(kFolder, share));
        EXPECT_FALSE(state.OutageTold()) << "the next outage is told anew";
    }
}

TEST(SharedFolderStateTest, TheLastGoodLoadAndTheWaitingChangesHoldAcrossARestart)
{
    TempProgramFolder folder;
    const QString memory = folder.file("SharedFolder.dat");
    // The path holds a space, a percent sign, a newline and an '=', so the kept memory must encode
    // it and read it back unchanged.
    const QString odd = "/mnt/share %41\nnext=1/";
    {
        SharedFolderState run;
        run.KeepIn(memory);
        // ReadFrom returns whether the memory was kept for this folder, and nothing has been kept
        // yet.
        EXPECT_FALSE(run.ReadFrom(odd)) << "nothing kept yet";
        // Loaded writes the memory at once: the scope ends without any other call, yet the next
        // state reads it back.
        run.Loaded(odd, {true, kShareDevice, true, false, true, true});
        run.SetOwnChangesWaiting(true);
    }
    // The memory file must be readable and writable by its owner only.
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(memory).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    SharedFolderState next;
    next.KeepIn(memory);
    EXPECT_TRUE(next.ReadFrom(odd));
    EXPECT_TRUE(next.OwnChangesWaiting());
    EXPECT_FALSE(next.Outage());
    // After the restart the loaded Look is known again: a bare mount point is OtherDevice, and the
    // share's device without its list is UserListGone.
    EXPECT_EQ(next.Judge(odd, {true, kMountPointDevice, false}), Reach::OtherDevice);
    EXPECT_EQ(next.Judge(odd, {true, kShareDevice, false}), Reach::UserListGone);
    EXPECT_EQ(next.Judge(odd, {true, kMountPointDevice, false, false, true, false}), Reach::OtherDevice)
        << "the user's own file the last load saw is looked for after a restart too";
    EXPECT_EQ(next.Judge("/mnt/other/", {true, kMountPointDevice, false}), Reach::Reachable)
        << "the memory is for its folder alone";

    next.SetOwnChangesWaiting(false);
    // A good load of another folder overwrites the memory, and the cleared waiting flag is written
    // along with it.
    next.Loaded("/mnt/other/", {true, kMountPointDevice, false});
    SharedFolderState third;
    third.KeepIn(memory);
    EXPECT_FALSE(third.OwnChangesWaiting());
    EXPECT_FALSE(third.ReadFrom(odd)) << "a good load of another folder replaced it";
    // Matched without its trailing slash, as Judge does.
    EXPECT_TRUE(third.ReadFrom("/mnt/other"));

    // An unparsable device value makes the whole memory count as none, even though its folder line
    // matches.
    folder.write("SharedFolder.dat", "device=x\nfolder=/mnt/share/\n");
    SharedFolderState damaged;
    damaged.KeepIn(memory);
    EXPECT_FALSE(damaged.ReadFrom("/mnt/share/")) << "a memory that cannot be read is none";
}

TEST(SharedFolderStateTest, LooksAtARealFolder)
{
    TempProgramFolder folder;
    const QString net = folder.file("net");
    // A missing path, an empty path and a plain file all give folder false.
    EXPECT_FALSE(SharedFolderState::LookAt(net, "Ann").folder);
    EXPECT_FALSE(SharedFolderState::LookAt("", "Ann").folder) << "no folder is never the current one";
    ASSERT_TRUE(QDir(folder.path()).mkdir("net"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(net).constData(), &st), 0);
    Look look = SharedFolderState::LookAt(net, "Ann");
    EXPECT_TRUE(look.folder);
    // The device is taken from the folder's own stat, so the test compares with st_dev.
    EXPECT_EQ(look.device, st.st_dev);
    EXPECT_FALSE(look.userList);
    EXPECT_FALSE(look.entries) << "an empty folder, as a mount point left so";
    EXPECT_FALSE(look.ownFile);
    folder.write("net/.hidden", "");
    EXPECT_TRUE(SharedFolderState::LookAt(net, "Ann").entries) << "anything in it counts";
    // The user's own file is Shared_<user>.xml, so the same file is no own file for Bob.
    folder.write("net/Shared_Ann.xml", "");
    look = SharedFolderState::LookAt(net, "Ann");
    EXPECT_TRUE(look.ownFile);
    EXPECT_FALSE(SharedFolderState::LookAt(net, "Bob").ownFile) << "another user's file is not the own";
    folder.write("net/ZovShared.ini", "Ann\r\n");
    // The user list is ZovShared.ini, and a trailing slash on the path is accepted.
    EXPECT_TRUE(SharedFolderState::LookAt(net + "/", "Ann").userList);
    folder.write("plain", "");
    EXPECT_FALSE(SharedFolderState::LookAt(folder.file("plain"), "Ann").folder) << "a file is no folder";
}

} // namespace
