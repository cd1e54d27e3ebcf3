// A shared folder that goes away and comes back: the peers' events stay, the user is told once
// each way, the user's own changes wait, and nothing is written into a folder that is not the share.
#include "BlockingMount.h"
#include "EventsTestBase.h"
#include "events/ShareWorker.h"
#include "events/SharedUserList.h"
#include "events/modZovSubs.h"
#include "platform/RecordingPrompter.h"
#include "runtime/Clock.h"
#include "runtime/Cp1252.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// Bob, networked, with the shared folder "net" in his program folder: the user list, Ann's shared
// file and his own, written by the save of his one shared event.
class SharedOutageTest : public EventsTestBase
{
protected:
    SharedOutageTest()
    {
        QDir(folder.path()).mkdir("net");
        net = folder.file("net") + "/";
        folder.write("net/ZovShared.ini", "Ann\r\nBob\r\n");
        WriteFile("net/Shared_Ann.xml", {event("Ann one", "Ann", 0)});
        LoadSettingsFile("Owner,Bob\r\nNetworked,-1 \r\nSharedDataPath," + net.toUtf8() + "\r\n");
        ctx.LocalEventsFile = folder.file("Events.xml");
        ctx.SharedFileName = "Shared_Bob.xml";
        ctx.LocalEvents->SetDBFilename(ctx.LocalEventsFile);
        ctx.LocalEvents->StoreRecord(event("BobOne", "Bob", 0));
        ctx.LocalEvents->SaveDB();
    }
    // The refreshes' clocks, driven by the test: an outage is told once it lasts.
    static void StartClocks()
    {
        Clock::SetFakeNow(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
        Clock::SetFakeMonotonic(1000000);
    }
    // The time of a refresh or two passes.
    static void Later(qint64 ms = SharedFolderState::QuietMs) { Clock::Advance(ms); }

    QStringList SharedDescs() const
    {
        QStringList descs;
        for (const auto& e : ctx.SharedEvents->AllEvents)
            if (!e->Deleted)
                descs << e->Desc();
        return descs;
    }
    // The refresh's load of the shared store.
    void Refresh() { ctx.SharedEvents->LoadMultiple(net + "ZovShared.ini"); }
    // The user changes the shared event and saves, which runs the shared export.
    void ChangeMine(const QString& desc)
    {
        ctx.LocalEvents->AllEvents.Item(1)->setDesc(desc);
        ctx.LocalEvents->SaveDB();
    }
    // Every name and every file's bytes under the program folder, hidden ones too, but the log.
    QByteArray Tree() const
    {
        QByteArray all;
        QDirIterator it(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The program's own memory of the share is no file of the share's.
            if (!path.endsWith("log.txt") && !path.endsWith("Events.xml") &&
                !path.endsWith("SharedFolder.dat"))
                all += path.toUtf8() + '\n' +
                       (it.fileInfo().isFile() ? folder.read(path.mid(folder.path().size() + 1)) : "");
        }
        return all;
    }
    QByteArray OwnFile() const { return folder.read("net/Shared_Bob.xml"); }
    QStringList Messages() { return prompts->MessageTexts(); }

    QString net;
    ScopedPrompter prompts;
};

TEST_F(SharedOutageTest, AShareThatGoesAwayKeepsThePeersEventsAndWaitsForItsReturn)
{
    const auto rename = [this](const char* from, const char* to) {
        ASSERT_TRUE(QDir(folder.path()).rename(from, to)) << from;
    };
    const QByteArray list = folder.read("net/ZovShared.ini");
    const struct
    {
        const char* what;
        std::function<void()> lose, restore;
        const char* why;
        const char* tag; // for the changed event's description, which the file keeps URL-encoded
    } cases[] = {
        {"the folder renamed away", [&] { rename("net", "net.away"); }, [&] { rename("net.away", "net"); },
         "it is not there", "Away"},
        {"the user list removed", [&] { QFile::remove(folder.file("net/ZovShared.ini")); },
         [&] { folder.write("net/ZovShared.ini", list); }, "its user list ZovShared.ini is gone", "NoList"},
        {"an empty folder in its place",
         [&] {
             rename("net", "net.away");
             QDir(folder.path()).mkdir("net");
         },
         [&] {
             QDir(folder.path()).rmdir("net");
             rename("net.away", "net");
         },
         "its user list ZovShared.ini is gone", "Empty"},
    };
    ASSERT_TRUE(OwnFile().contains("BobOne"));
    ASSERT_EQ(SharedDescs(), QStringList{"Ann one"});
    StartClocks();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompts->Clear();
        c.lose();
        Refresh();
        EXPECT_EQ(SharedDescs(), QStringList{"Ann one"}) << "the peers' events last read stay";
        EXPECT_TRUE(Messages().isEmpty()) << "not yet told: it may be a server's reconnect";
        Later();
        Refresh();
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_TRUE(
            Messages()[0].startsWith("The shared folder " + net + " cannot be reached: " + c.why + "."))
            << Messages()[0].toStdString();
        EXPECT_FALSE(ctx.SharedEvents->DatabaseChanged()) << "nothing to refill while it stays away";

        const QByteArray before = Tree();
        const QString changed = QString("BobChangedWhile") + c.tag;
        ChangeMine(changed);
        Refresh();
        EXPECT_EQ(Tree(), before) << "nothing written while the share is away";
        EXPECT_TRUE(ctx.SharedState.OwnChangesWaiting());
        EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});
        EXPECT_EQ(Messages().size(), 1) << "told once";

        c.restore();
        EXPECT_TRUE(ctx.SharedEvents->DatabaseChanged()) << "the refresh that finds it back reloads";
        EXPECT_TRUE(modZovSubs::WriteWaitingShared(ctx));
        EXPECT_TRUE(OwnFile().contains(changed.toUtf8()));
        EXPECT_FALSE(ctx.SharedState.OwnChangesWaiting());
        ASSERT_EQ(Messages().size(), 2);
        EXPECT_TRUE(Messages()[1].startsWith("The shared folder " + net + " can be reached again"));
        EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});
        EXPECT_FALSE(ctx.SharedEvents->DatabaseChanged());
        EXPECT_FALSE(modZovSubs::WriteWaitingShared(ctx)) << "nothing waits any more";
    }
}

TEST_F(SharedOutageTest, TheLogHasTheOutagesBeginningEachNewReasonAndItsEndOnce)
{
    // The refresh's tick: the changes that wait are tried, then the folder is looked at.
    StartClocks();
    const auto tick = [this] {
        Later(30000);
        modZovSubs::WriteWaitingShared(ctx);
        if (ctx.SharedEvents->DatabaseChanged())
            Refresh();
    };
    const auto logged = [this](const QString& what) {
        const QStringList lines = Cp1252::Decode(folder.read("log.txt")).split("\r\n");
        return lines.filter(what);
    };
    QFile::remove(folder.file("net/ZovShared.ini"));
    Refresh();
    ChangeMine("BobChangedWhileAway");
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_TRUE(QDir(folder.path()).rename("net", "net.away"));
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_TRUE(QDir(folder.path()).rename("net.away", "net"));
    folder.write("net/ZovShared.ini", "Ann\r\nBob\r\n");
    for (int i = 0; i < 3; ++i)
        tick();

    const QStringList lost = logged(" cannot be reached: ");
    ASSERT_EQ(lost.size(), 2) << lost.join('\n').toStdString();
    EXPECT_TRUE(lost[0].endsWith(net + " cannot be reached: its user list ZovShared.ini is gone"));
    EXPECT_TRUE(lost[1].endsWith(net + " cannot be reached: it is not there"));
    EXPECT_EQ(logged(net + " can be reached again").size(), 1);
    EXPECT_EQ(Messages().size(), 2) << "told once as it went, once as it came back";
    EXPECT_TRUE(OwnFile().contains("BobChangedWhileAway"));
}

TEST_F(SharedOutageTest, TheUserListThatAppearsOrGoesIsAChange)
{
    // A share first read without a list is read again when one comes.
    QFile::remove(folder.file("net/ZovShared.ini"));
    ctx.SharedState = SharedFolderState();
    Refresh();
    EXPECT_TRUE(SharedDescs().isEmpty());
    EXPECT_FALSE(ctx.SharedEvents->DatabaseChanged());
    folder.write("net/ZovShared.ini", "Ann\r\n");
    EXPECT_TRUE(ctx.SharedEvents->DatabaseChanged());
    Refresh();
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(SharedOutageTest, AServerThatReconnectsWithinARefreshOrTwoIsNoOutageToTell)
{
    StartClocks();
    // Three reconnects, each over before the next refresh but one.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(QDir(folder.path()).rename("net", "net.away"));
        Later(30000);
        Refresh();
        ASSERT_TRUE(QDir(folder.path()).rename("net.away", "net"));
        Later(25000);
        EXPECT_TRUE(ctx.SharedEvents->DatabaseChanged());
        Refresh();
    }
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    EXPECT_EQ(Cp1252::Decode(folder.read("log.txt")).count(" can be reached again"), 3)
        << "logged all the same";

    // One that lasts is told once, however often it is found, and so is its end.
    ASSERT_TRUE(QDir(folder.path()).rename("net", "net.away"));
    for (int i = 0; i < 5; ++i) {
        Later(30000);
        Refresh();
        ctx.SharedEvents->DatabaseChanged();
    }
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains(" cannot be reached: it is not there."));
    ASSERT_TRUE(QDir(folder.path()).rename("net.away", "net"));
    Later(30000);
    EXPECT_TRUE(ctx.SharedEvents->DatabaseChanged());
    Refresh();
    ASSERT_EQ(Messages().size(), 2);
    EXPECT_TRUE(Messages()[1].startsWith("The shared folder " + net + " can be reached again"));
}

TEST_F(SharedOutageTest, AUserTakenOutOfTheListIsToldOnceAndSharesNothingUntilListedAgain)
{
    const QByteArray own = OwnFile();
    folder.write("net/ZovShared.ini", "Ann\r\n");
    Refresh();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(
        Messages()[0].startsWith("Your user ID Bob is not in the user list " + net + "ZovShared.ini."))
        << Messages()[0].toStdString();
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"}) << "the others' events are still shown";

    ChangeMine("BobChangedWhileUnlisted");
    Refresh();
    EXPECT_FALSE(modZovSubs::WriteWaitingShared(ctx));
    EXPECT_EQ(OwnFile(), own) << "nothing of the user's is shared";
    EXPECT_TRUE(ctx.SharedState.OwnChangesWaiting());
    EXPECT_EQ(Messages().size(), 1) << "told once";

    folder.write("net/ZovShared.ini", "Ann\r\nbob\r\n");
    // Written again within the same second: dated as a later write would be.
    QFile list(folder.file("net/ZovShared.ini"));
    ASSERT_TRUE(list.open(QIODevice::ReadWrite));
    ASSERT_TRUE(list.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    list.close();
    EXPECT_TRUE(ctx.SharedEvents->DatabaseChanged());
    Refresh();
    EXPECT_TRUE(modZovSubs::WriteWaitingShared(ctx));
    EXPECT_TRUE(OwnFile().contains("BobChangedWhileUnlisted"));
    EXPECT_FALSE(ctx.SharedState.OwnChangesWaiting());
    EXPECT_EQ(Messages().size(), 1);
}

// The program ended and started again: what the last good load found holds across the restart.
class SharedRestartTest : public SharedOutageTest
{
protected:
    // A new run on the same user's folder: a new state, the stores made anew and the local events
    // read again, then the main list's first fill.
    void Restart()
    {
        ctx.SharedState = SharedFolderState();
        ctx.CreateStores();
        ctx.LocalEvents->SetDBFilename(ctx.LocalEventsFile);
        ctx.LocalEvents->LoadDB(ctx.LocalEventsFile, false, false);
        Refresh();
    }
    QStringList NamesIn(const QString& at) const
    {
        return QDir(at).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(SharedRestartTest, AStartWhileTheShareIsAwayKeepsThePeersEventsAndWritesNothingThere)
{
    for (const char* kept : {"SharedFolder.dat", "SharedPeers.xml"}) {
        ASSERT_TRUE(QFile::exists(folder.file(kept))) << kept;
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(folder.file(kept)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << kept;
    }
    // The share unmounted, its mount point left empty, and the program started again.
    ASSERT_TRUE(QDir(folder.path()).rename("net", "net.away"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("net"));
    StartClocks();
    Restart();
    EXPECT_TRUE(ctx.SharedState.Outage());
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"})
        << "the peers' events of the last load, with their alarms";
    EXPECT_TRUE(NamesIn(net).isEmpty());
    ChangeMine("BobChangedAfterTheStart");
    Later();
    EXPECT_FALSE(ctx.SharedEvents->DatabaseChanged());
    EXPECT_FALSE(modZovSubs::WriteWaitingShared(ctx));
    EXPECT_TRUE(NamesIn(net).isEmpty()) << "nothing written into the mount point";
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith("The shared folder " + net +
                                         " cannot be reached: its user list ZovShared.ini is gone."))
        << Messages()[0].toStdString();

    // Ended again before the share came back: the changes still wait at the next start.
    Restart();
    EXPECT_TRUE(ctx.SharedState.OwnChangesWaiting());
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});
    EXPECT_TRUE(NamesIn(net).isEmpty());

    ASSERT_TRUE(QDir(folder.path()).rmdir("net"));
    ASSERT_TRUE(QDir(folder.path()).rename("net.away", "net"));
    WriteFile("net/Shared_Ann.xml", {event("Ann one, later", "Ann", 0)});
    EXPECT_TRUE(modZovSubs::WriteWaitingShared(ctx));
    EXPECT_TRUE(OwnFile().contains("BobChangedAfterTheStart"));
    EXPECT_FALSE(ctx.SharedState.OwnChangesWaiting());
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one, later"});

    // The copy follows the peers' events of the good load.
    Restart();
    ASSERT_TRUE(QDir(folder.path()).rename("net", "net.away"));
    Restart();
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one, later"});
}

TEST_F(SharedRestartTest, AStartThatFindsTheSamePeersLeavesTheirCopyAsItIs)
{
    const auto inode = [&] {
        struct stat st = {};
        EXPECT_EQ(::stat(QFile::encodeName(folder.file("SharedPeers.xml")).constData(), &st), 0);
        return st.st_ino;
    };
    const ino_t before = inode();
    Restart();
    EXPECT_EQ(inode(), before) << "not written again";
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});

    WriteFile("net/Shared_Ann.xml", {event("Ann two", "Ann", 0)});
    Restart();
    EXPECT_NE(inode(), before);
    ASSERT_TRUE(QDir(folder.path()).rename("net", "net.away"));
    Restart();
    EXPECT_EQ(SharedDescs(), QStringList{"Ann two"}) << "the copy follows the load";
}

TEST_F(SharedRestartTest, ANewSharedFolderStartsAfresh)
{
    QDir(folder.path()).mkdir("other");
    LoadSettingsFile("Owner,Bob\r\nNetworked,-1 \r\nSharedDataPath," + folder.file("other").toUtf8() +
                     "\r\n");
    ctx.LocalEventsFile = folder.file("Events.xml");
    net = folder.file("other") + "/";
    Restart();
    EXPECT_FALSE(ctx.SharedState.Outage()) << "a folder never loaded is taken as it is";
    EXPECT_TRUE(SharedDescs().isEmpty()) << "the other folder's peers are not shown";
    EXPECT_TRUE(Messages().isEmpty());
}

// The user list of a folder judged out of reach (the mount point left empty) is neither read nor
// written: the change waits, and is made with the one after it once the share is back.
TEST_F(SharedOutageTest, AUserListChangeWaitsForAShareOutOfReachAndIsMadeOnItsReturn)
{
    const QString list = net + "ZovShared.ini";
    ASSERT_TRUE(QDir(folder.path()).rename("net", "net.away"));
    QDir(folder.path()).mkdir("net");
    QString text;
    QString why;
    EXPECT_EQ(modZovSubs::ReadUserList(ctx, list, text, &why), modZovSubs::UserListRead::NotRead)
        << "a missing list there is no empty list";
    EXPECT_EQ(why, "its user list ZovShared.ini is gone");

    QStringList users;
    std::optional<modZovSubs::UserListChange> dropped;
    EXPECT_EQ(modZovSubs::ChangeUserList(ctx, {list, {"Cid"}, {}}, users, why, dropped),
              modZovSubs::UserListWrite::Waits);
    EXPECT_EQ(why, "its user list ZovShared.ini is gone");
    EXPECT_TRUE(users.isEmpty());
    EXPECT_EQ(modZovSubs::ChangeUserList(ctx, {list, {}, {"Ann"}}, users, why, dropped),
              modZovSubs::UserListWrite::Waits);
    EXPECT_FALSE(dropped) << "a change to the same list is made together with the one that waits";
    EXPECT_FALSE(modZovSubs::WriteWaitingUserList(ctx));
    EXPECT_TRUE(QDir(net).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << "nothing written into the empty folder";
    // So the refresh still finds the share away: the peers' events stay.
    Refresh();
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});
    EXPECT_TRUE(ctx.SharedState.Outage());

    QDir(folder.path()).rmdir("net");
    ASSERT_TRUE(QDir(folder.path()).rename("net.away", "net"));
    EXPECT_TRUE(modZovSubs::WriteWaitingUserList(ctx));
    EXPECT_EQ(folder.read("net/ZovShared.ini"), "Bob\r\nCid\r\n");
    EXPECT_FALSE(ctx.UserListWaiting);
    EXPECT_FALSE(modZovSubs::WriteWaitingUserList(ctx)) << "nothing waits any more";
}

// A change the share did not take is kept in the user's folder: a later run makes it once the share
// is back, and the record goes with it.
TEST_F(SharedRestartTest, AWaitingUserListChangeOutlivesTheRun)
{
    const QString list = net + "ZovShared.ini";
    ASSERT_TRUE(QDir(folder.path()).rename("net", "net.away"));
    QDir(folder.path()).mkdir("net");
    QString why;
    QStringList users;
    std::optional<modZovSubs::UserListChange> dropped;
    ASSERT_EQ(modZovSubs::ChangeUserList(ctx, {list, {"Cid"}, {"Ann"}}, users, why, dropped),
              modZovSubs::UserListWrite::Waits);
    const QString kept = folder.file("UserListChange.dat");
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ctx.UserListWaiting.reset(); // the program ended
    Restart();
    ASSERT_TRUE(ctx.UserListWaiting);
    EXPECT_EQ(ctx.UserListWaiting->listFile, list);
    EXPECT_EQ(ctx.UserListWaiting->add, QStringList{"Cid"});
    EXPECT_EQ(ctx.UserListWaiting->remove, QStringList{"Ann"});

    QDir(folder.path()).rmdir("net");
    ASSERT_TRUE(QDir(folder.path()).rename("net.away", "net"));
    EXPECT_TRUE(modZovSubs::WriteWaitingUserList(ctx));
    EXPECT_EQ(folder.read("net/ZovShared.ini"), "Bob\r\nCid\r\n");
    EXPECT_FALSE(QFile::exists(kept)) << "nothing waits any more";
    ctx.UserListWaiting.reset();
    Restart();
    EXPECT_FALSE(ctx.UserListWaiting);
}

// A record cut short (the disk filled while it was written) is no change: nothing half is made.
TEST_F(SharedRestartTest, AKeptUserListChangeCutShortIsLeftAlone)
{
    folder.write("UserListChange.dat",
                 "list=" + (net + "ZovShared.ini").toUtf8().toPercentEncoding() + "\nadd=Cid\n");
    ctx.UserListWaiting.reset();
    Restart();
    EXPECT_FALSE(ctx.UserListWaiting);
    EXPECT_EQ(folder.read("net/ZovShared.ini"), "Ann\r\nBob\r\n");
}

// A change that waits is for its own folder: another folder's list is never given it, and a change
// to another list takes its place.
TEST_F(SharedOutageTest, AWaitingUserListChangeIsMadeOnlyInItsOwnFolder)
{
    const QString list = net + "ZovShared.ini";
    QFile::remove(list);
    QString why;
    QStringList users;
    std::optional<modZovSubs::UserListChange> dropped;
    ASSERT_EQ(modZovSubs::ChangeUserList(ctx, {list, {"Cid"}, {}}, users, why, dropped),
              modZovSubs::UserListWrite::Waits);
    QDir(folder.path()).mkdir("other");
    const QString other = folder.file("other") + "/";
    settings.sSet("SharedDataPath", other);
    folder.write("net/ZovShared.ini", "Ann\r\nBob\r\n");
    EXPECT_FALSE(modZovSubs::WriteWaitingUserList(ctx)) << "the shared folder is another one now";
    EXPECT_EQ(folder.read("net/ZovShared.ini"), "Ann\r\nBob\r\n");
    EXPECT_FALSE(QFile::exists(other + "ZovShared.ini"));

    // A folder never read, without a list, is begun by the first user's change.
    EXPECT_EQ(modZovSubs::ChangeUserList(ctx, {other + "ZovShared.ini", {"Bob"}, {}}, users, why, dropped),
              modZovSubs::UserListWrite::Written);
    EXPECT_EQ(users, QStringList{"Bob"});
    EXPECT_EQ(folder.read("other/ZovShared.ini"), "Bob\r\n");
    EXPECT_FALSE(ctx.UserListWaiting) << "the change to the list of net was dropped for it";
    ASSERT_TRUE(dropped) << "and handed back, for the user to be told";
    EXPECT_EQ(dropped->listFile, list);
    EXPECT_EQ(modZovSubs::DescribeUserListChange(*dropped), "add Cid");
    EXPECT_EQ(modZovSubs::DescribeUserListChange({list, {"Ann", "Bob"}, {"Cid"}}),
              "add Ann, Bob; take out Cid");
}

// A file system of its own mounted over a folder while it lives; nothing where mounting is not
// allowed (no root, or a container without the right).
class TmpfsMount
{
public:
    explicit TmpfsMount(const QString& at) : at_(QFile::encodeName(at))
    {
        mounted_ = ::mount("zov-test", at_.constData(), "tmpfs", 0, "size=1m") == 0;
    }
    ~TmpfsMount()
    {
        if (mounted_)
            ::umount2(at_.constData(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

private:
    QByteArray at_;
    bool mounted_ = false;
};

TEST_F(SharedOutageTest, AnEmptyFolderOnAnotherDeviceIsNotTheShareUntilItHoldsTheUserList)
{
    const TmpfsMount mountPoint(folder.file("net"));
    if (!mountPoint.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here; the judgement's table covers another device";
    StartClocks();
    Refresh();
    Later();
    Refresh();
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains(" cannot be reached: it is on another device"));
    ChangeMine("BobChanged");
    EXPECT_TRUE(QDir(net).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // The share mounted again comes on a new device, with its user list.
    folder.write("net/ZovShared.ini", "Ann\r\nBob\r\n");
    WriteFile("net/Shared_Ann.xml", {event("Ann one, later", "Ann", 0)});
    EXPECT_TRUE(modZovSubs::WriteWaitingShared(ctx));
    EXPECT_TRUE(OwnFile().contains("BobChanged"));
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one, later"});
    ASSERT_EQ(Messages().size(), 2);
    EXPECT_TRUE(Messages()[1].startsWith("The shared folder " + net + " can be reached again"));
}

// The shared folder on the test file system, which refuses every change while the test says so, as
// a share that is read-only for this user, full or over quota does while it can be read.
class SharedRefusalTest : public SharedOutageTest
{
protected:
    SharedRefusalTest()
    {
        QDir(folder.path()).rename("net", "server");
        QDir(folder.path()).mkdir("net");
        share.emplace(ZOV_BLOCKFS, folder.file("server"), folder.file("net"));
        if (share->Missing().isEmpty())
            Refresh();
    }
    ~SharedRefusalTest() override { share.reset(); }
    std::optional<BlockingMount> share;
};

TEST_F(SharedRefusalTest, AWriteTheShareRefusesIsToldWaitsAndLandsAtTheFirstRefreshThatItTakes)
{
    if (!share->Missing().isEmpty())
        GTEST_SKIP() << share->Missing().toStdString();
    ASSERT_TRUE(OwnFile().contains("BobOne"));
    const struct
    {
        int osError;
        const char* why;
    } cases[] = {
        {EROFS, "the shared folder is read-only"},
        {ENOSPC, "the shared folder is full"},
        {EDQUOT, "your disk quota on the shared folder is used up"},
        {EACCES, "the shared folder does not let you write there"},
        {EPERM, "the shared folder does not let you write there"},
        {EIO, "the shared folder reported an input/output error"},
    };
    const QString path = net + "Shared_Bob.xml";
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        prompts->Clear();
        const QByteArray before = OwnFile();
        const QString changed = "BobChangedWhileRefused" + QString::number(++n);
        share->Refuse(c.osError);
        ChangeMine(changed);
        EXPECT_EQ(OwnFile(), before) << "the file on the share stays whole";
        EXPECT_TRUE(ctx.SharedState.OwnChangesWaiting());
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_EQ(Messages()[0],
                  "Your shared events could not be written to " + path + ": " + c.why +
                      ".\r\nThey wait, and Zov2 writes them there at the first refresh after the "
                      "shared folder accepts them again.");
        // The refreshes while it refuses try again, and tell nothing more.
        EXPECT_TRUE(modZovSubs::WriteWaitingShared(ctx));
        EXPECT_TRUE(modZovSubs::WriteWaitingShared(ctx));
        EXPECT_EQ(OwnFile(), before);
        EXPECT_EQ(Messages().size(), 1);
        EXPECT_FALSE(ctx.SharedState.Outage()) << "a share that refuses is no outage";

        share->Refuse(0);
        EXPECT_TRUE(modZovSubs::WriteWaitingShared(ctx));
        EXPECT_TRUE(OwnFile().contains(changed.toUtf8()));
        EXPECT_FALSE(ctx.SharedState.OwnChangesWaiting());
        ASSERT_EQ(Messages().size(), 2);
        EXPECT_EQ(Messages()[1], "Your shared events that waited were written to " + path + ".");
        EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});
        EXPECT_FALSE(modZovSubs::WriteWaitingShared(ctx));
    }
}

TEST_F(SharedRefusalTest, TheEndWritesWhatWaitsWithoutABox)
{
    if (!share->Missing().isEmpty())
        GTEST_SKIP() << share->Missing().toStdString();
    EXPECT_TRUE(modZovSubs::WriteWaitingSharedAtEnd(ctx)) << "nothing waits";
    share->Refuse(ENOSPC);
    ChangeMine("BobChangedBeforeTheEnd");
    prompts->Clear();
    EXPECT_FALSE(modZovSubs::WriteWaitingSharedAtEnd(ctx));
    EXPECT_TRUE(ctx.SharedState.OwnChangesWaiting()) << "kept for a later run";
    share->Refuse(0);
    EXPECT_TRUE(modZovSubs::WriteWaitingSharedAtEnd(ctx));
    EXPECT_TRUE(OwnFile().contains("BobChangedBeforeTheEnd"));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    const QString log = Cp1252::Decode(folder.read("log.txt"));
    EXPECT_TRUE(log.contains("Not shown at the end: Your shared events that waited were written to " + net +
                             "Shared_Bob.xml."));
}

// A share that stops answering: each look at it waits on the worker's gate, as on an NFS hard mount
// or an sshfs whose server stopped, until the test opens it.
class SharedHangTest : public SharedOutageTest
{
protected:
    // Long enough that a job that is not held answers in time on a loaded machine under the
    // sanitizers; a held one is judged hung after it.
    SharedHangTest() { ShareWorker::SetLimitForTest(std::chrono::milliseconds(1000)); }
    ~SharedHangTest() override
    {
        Open();
        // A late job still running would outlive the test's folders.
        PumpUntil([this] { return !ctx.ShareIO().Busy(); });
        ShareWorker::SetLimitForTest(std::chrono::milliseconds(2000));
    }
    // From the `first` job on (1: the next one), the worker waits for the gate.
    void Hang(int first = 1)
    {
        ctx.ShareIO().SetHoldForTest([gate = opened_, first, jobs = std::make_shared<std::atomic<int>>(0)] {
            if (++*jobs >= first)
                gate.wait();
        });
    }
    void Open()
    {
        ctx.ShareIO().SetHoldForTest({});
        if (!isOpen_)
            gate_.set_value();
        isOpen_ = true;
    }
    // Pumps the window thread's events until `done` holds, for 30 s at most.
    static bool PumpUntil(const std::function<bool()>& done)
    {
        const QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

private:
    std::promise<void> gate_;
    std::shared_future<void> opened_ = gate_.get_future().share();
    bool isOpen_ = false;
};

TEST_F(SharedHangTest, AShareThatHangsKeepsThePeersEventsAndItsLateAnswerIsTakenIn)
{
    int refills = 0;
    ctx.SharedEventsLoadedLate = [&] { ++refills; };
    WriteFile("net/Shared_Ann.xml", {event("Ann two", "Ann", 0)});
    StartClocks();
    Hang();
    Refresh(); // returns: the read waits on the worker
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"}) << "the peers' events last read stay";
    EXPECT_TRUE(Messages().isEmpty());
    Later();
    EXPECT_FALSE(ctx.SharedEvents->DatabaseChanged());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(
        Messages()[0].startsWith("The shared folder " + net + " cannot be reached: it does not answer."))
        << Messages()[0].toStdString();
    EXPECT_TRUE(ctx.SharedState.Outage());

    // While it hangs nothing more is asked of it: no change seen, the user's changes wait, and
    // the user is not told again.
    EXPECT_FALSE(ctx.SharedEvents->DatabaseChanged());
    const QByteArray own = OwnFile();
    ChangeMine("BobChangedWhileHung");
    Refresh();
    EXPECT_TRUE(ctx.SharedState.OwnChangesWaiting());
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});
    EXPECT_EQ(Messages().size(), 1);

    // The late answer is read on the window thread's loop and shown.
    Open();
    ASSERT_TRUE(PumpUntil([&] { return refills > 0; }));
    EXPECT_EQ(refills, 1);
    EXPECT_EQ(SharedDescs(), QStringList{"Ann two"});
    EXPECT_FALSE(ctx.SharedState.Outage());
    ASSERT_EQ(Messages().size(), 2);
    EXPECT_TRUE(Messages()[1].startsWith("The shared folder " + net + " can be reached again"));
    EXPECT_EQ(OwnFile(), own) << "written by the next refresh, not by the late read";
    EXPECT_TRUE(modZovSubs::WriteWaitingShared(ctx));
    EXPECT_TRUE(OwnFile().contains("BobChangedWhileHung"));
}

TEST_F(SharedHangTest, AShareThatHangsWhileItIsWatchedIsAnOutage)
{
    StartClocks();
    Hang();
    EXPECT_FALSE(ctx.SharedEvents->DatabaseChanged());
    Later();
    EXPECT_FALSE(ctx.SharedEvents->DatabaseChanged());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains(" cannot be reached: it does not answer."));
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});
    Open();
    // Once it answers, the next refresh sees it back and reloads.
    ASSERT_TRUE(PumpUntil([&] { return !ctx.ShareIO().Busy(); }));
    EXPECT_TRUE(ctx.SharedEvents->DatabaseChanged());
    Refresh();
    EXPECT_FALSE(ctx.SharedState.Outage());
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});
}

TEST_F(SharedHangTest, AWriteThatHangsLeavesTheChangesWaitingAndLandsLate)
{
    const QByteArray own = OwnFile();
    // The export's look at the folder, its read of the user's own file and the look before the
    // write answer; the write hangs.
    StartClocks();
    Hang(4);
    ChangeMine("BobChangedWhileWriting");
    EXPECT_TRUE(ctx.SharedState.OwnChangesWaiting());
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});
    Later();
    EXPECT_FALSE(ctx.SharedEvents->DatabaseChanged());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains(" cannot be reached: it does not answer."));
    EXPECT_FALSE(ctx.SharedEvents->DatabaseChanged());

    Open();
    ASSERT_TRUE(PumpUntil([&] { return !ctx.ShareIO().Busy(); }));
    EXPECT_TRUE(OwnFile().contains("BobChangedWhileWriting")) << "the write ended when the share answered";
    // The next refresh finds the folder back and the file holding the changes.
    EXPECT_TRUE(modZovSubs::WriteWaitingShared(ctx));
    EXPECT_FALSE(ctx.SharedState.OwnChangesWaiting());
    EXPECT_TRUE(OwnFile().contains("BobChangedWhileWriting"));
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});
    ASSERT_EQ(Messages().size(), 2);
    EXPECT_TRUE(Messages()[1].startsWith("The shared folder " + net + " can be reached again"));
    EXPECT_NE(OwnFile(), own);
}

// The settings' change of ID on a share that hangs: it returns, and the user's former file is left
// as it is rather than written from a store that was not read.
TEST_F(SharedHangTest, AnIDChangeOnAShareThatHangsReturnsAndWritesNothing)
{
    const QByteArray own = OwnFile();
    StartClocks();
    Hang();
    ctx.SharedEvents->WipeRecordsByOwner("Bob");
    Later();
    EXPECT_FALSE(ctx.SharedEvents->DatabaseChanged());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains(" cannot be reached: it does not answer."));
    EXPECT_EQ(SharedDescs(), QStringList{"Ann one"});
    Open();
    ASSERT_TRUE(PumpUntil([&] { return !ctx.ShareIO().Busy(); }));
    EXPECT_EQ(OwnFile(), own);
}

// A user list change on a share that hangs returns, waits, and is made at the refresh after the
// share answers.
TEST_F(SharedHangTest, AUserListChangeOnAShareThatHangsWaitsAndIsMadeWhenItAnswers)
{
    const QString list = net + "ZovShared.ini";
    Hang();
    QStringList users;
    QString why;
    std::optional<modZovSubs::UserListChange> dropped;
    EXPECT_EQ(modZovSubs::ChangeUserList(ctx, {list, {"Cid"}, {}}, users, why, dropped),
              modZovSubs::UserListWrite::Waits);
    EXPECT_EQ(why, "it does not answer");
    QString text;
    EXPECT_EQ(modZovSubs::ReadUserList(ctx, list, text), modZovSubs::UserListRead::NotRead);
    EXPECT_FALSE(modZovSubs::WriteWaitingUserList(ctx));
    EXPECT_EQ(folder.read("net/ZovShared.ini"), "Ann\r\nBob\r\n");
    Open();
    ASSERT_TRUE(PumpUntil([&] { return !ctx.ShareIO().Busy(); }));
    EXPECT_TRUE(modZovSubs::WriteWaitingUserList(ctx));
    EXPECT_EQ(folder.read("net/ZovShared.ini"), "Ann\r\nBob\r\nCid\r\n");
}

// A shared folder chosen anew while the old one hangs is read at once, and the old one's answer,
// when it comes, is dropped: the store shows the new folder's peers.
TEST_F(SharedHangTest, ANewFolderIsReadWhileTheOldOneHangsAndTheOldAnswerIsDropped)
{
    int refills = 0;
    ctx.SharedEventsLoadedLate = [&] { ++refills; };
    QDir(folder.path()).mkdir("new");
    folder.write("new/ZovShared.ini", "Dee\r\nBob\r\n");
    WriteFile("new/Shared_Dee.xml", {event("Dee one", "Dee", 0)});
    WriteFile("net/Shared_Ann.xml", {event("Ann two", "Ann", 0)});
    Hang();
    Refresh();
    ASSERT_TRUE(ctx.SharedState.Outage());

    const QString fresh = folder.file("new") + "/";
    settings.sSet("SharedDataPath", fresh);
    ctx.SharedEvents->LoadMultiple(fresh + "ZovShared.ini");
    EXPECT_EQ(SharedDescs(), QStringList{"Dee one"});
    EXPECT_FALSE(ctx.SharedState.Outage());

    Open();
    bool marker = false;
    QMetaObject::invokeMethod(
        qApp, [&] { marker = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(PumpUntil([&] { return marker && !ctx.ShareIO().Busy(); }));
    EXPECT_EQ(refills, 0);
    EXPECT_EQ(SharedDescs(), QStringList{"Dee one"});
}

} // namespace
