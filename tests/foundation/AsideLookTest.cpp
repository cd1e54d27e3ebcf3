// Looks apart from the window thread: answered, waited for no longer than their limit, never
// gathering threads on a mount that hangs, and a claimed answer kept.
#include "foundation/AsideLook.h"
#include "BlockingMount.h"
#include "TempProgramFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Pumps the event loop in 10 ms slices until `done` holds or 30 seconds pass, so callbacks given
// the application object can run while the test waits. It returns either way, so each caller
// checks the outcome itself afterwards.
void WaitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class AsideLookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(folder.file("server"));
        QDir().mkpath(folder.file("mount"));
        folder.write("server/there.txt", "x");
    }
    void TearDown() override
    {
        // Waits until no look hangs, so threads left hanging by one test do not count against
        // `kMostHanging` in the next.
        WaitUntil([] { return AsideLook::Hanging() == 0; });
    }
    TempProgramFolder folder;
};

TEST_F(AsideLookTest, AnswersFromAFileSystemThatAnswers)
{
    EXPECT_TRUE(AsideLook::FileThere(folder.file("server/there.txt")));
    EXPECT_FALSE(AsideLook::FileThere(folder.file("server/gone.txt")));
    EXPECT_TRUE(AsideLook::FolderThere(folder.file("server")));
    std::optional<int> heard;
    AsideLook::Then<int>([] { return 7; }, QCoreApplication::instance(), [&](int n) { heard = n; }, [] {});
    WaitUntil([&] { return heard.has_value(); });
    EXPECT_EQ(heard, 7);
}

TEST_F(AsideLookTest, AMountThatHangsCostsItsLimitAndGathersNoThreads)
{
    // BlockingMount shows the server folder under the mount folder. A non-empty `Missing()` is the
    // reason the test is skipped.
    BlockingMount mount(ZOV_BLOCKFS, folder.file("server"), folder.file("mount"));
    if (!mount.Missing().isEmpty())
        GTEST_SKIP() << mount.Missing().toStdString();
    mount.Block();
    const QString hung = folder.file("mount/there.txt");
    // Each look at the blocked file costs its 50 ms limit and answers false. After `kMostHanging`
    // of them, the count of hanging looks equals that limit.
    for (int i = 0; i < AsideLook::kMostHanging; ++i)
        EXPECT_FALSE(AsideLook::FileThere(hung, 50ms));
    EXPECT_EQ(AsideLook::Hanging(), AsideLook::kMostHanging);
    // No more threads start while those hang: the next looks are late at once.
    std::atomic<bool> ran{false};
    EXPECT_FALSE(AsideLook::Within<bool>([&] { return ran = true; }, 10s));
    bool late = false, ended = false;
    AsideLook::Then<bool>([&] { return ran = true; }, QCoreApplication::instance(), [](bool) {},
                          [&] { late = true; }, [&] { ended = true; });
    // Checked without waiting, so the late and ended callbacks must already have run inside the
    // `Then` call.
    EXPECT_TRUE(late && ended);
    EXPECT_FALSE(ran);

    // Unblocking lets the hung threads finish, and the same path then answers true.
    mount.Unblock();
    WaitUntil([] { return AsideLook::Hanging() == 0; });
    EXPECT_EQ(AsideLook::Hanging(), 0);
    EXPECT_TRUE(AsideLook::FileThere(hung));
}

TEST_F(AsideLookTest, ALateLookCannotClaimItsAnswerAndAClaimedOneIsWaitedFor)
{
    BlockingMount mount(ZOV_BLOCKFS, folder.file("server"), folder.file("mount"));
    if (!mount.Missing().isEmpty())
        GTEST_SKIP() << mount.Missing().toStdString();
    const QString hung = folder.file("mount/there.txt");
    // Late before it could claim: told late, then ended, never answered.
    mount.Block();
    std::atomic<int> claimed{-1};
    bool answered = false, late = false, ended = false;
    AsideLook::Then<bool>(
        [&] {
            QFileInfo::exists(hung);
            claimed = AsideLook::Claim();
            return true;
        },
        QCoreApplication::instance(), [&](bool) { answered = true; }, [&] { late = true; },
        [&] { ended = true; }, 50ms);
    WaitUntil([&] { return late; });
    // The mount is unblocked only after `late` is seen. This keeps the look late before it reaches
    // `Claim()`.
    mount.Unblock();
    WaitUntil([&] { return ended; });
    EXPECT_TRUE(ended);
    EXPECT_FALSE(answered);
    EXPECT_EQ(claimed, 0);

    // Claimed within its limit: its answer is waited for however long it then takes.
    std::atomic<bool> go{false};
    answered = late = false;
    // This look claims at once (1), then spins until `go` is set.
    AsideLook::Then<bool>(
        [&] {
            claimed = AsideLook::Claim();
            while (!go)
                QThread::msleep(5);
            return true;
        },
        QCoreApplication::instance(), [&](bool) { answered = true; }, [&] { late = true; }, {}, 50ms);
    WaitUntil([&] { return claimed == 1; });
    // Waits 300 ms, well past the 50 ms limit, to show a claimed look is not told late.
    QDeadlineTimer past(300);
    while (!past.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    go = true;
    WaitUntil([&] { return answered; });
    EXPECT_TRUE(answered);
    EXPECT_FALSE(late);
}

} // namespace
