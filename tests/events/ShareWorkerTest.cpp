// The shared folder's worker: an answer in time, a late answer handed to the window thread, no
// queue behind a job that hangs, a long job that moves on told from one that hangs, and an end that
// does not wait for one.
#include "events/ShareWorker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Pumps the window thread's events until `done` holds; false when it still does not after 30 s.
bool PumpUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A short limit for the test, the program's own afterwards.
struct ShortLimit
{
    ShortLimit() { ShareWorker::SetLimitForTest(1000ms); }
    ~ShortLimit() { ShareWorker::SetLimitForTest(2000ms); }
};

// A job held on the worker, as on a share that stopped answering, until the test lets it go.
struct Gate
{
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::function<void()> Hold()
    {
        return [f = opened] { f.wait(); };
    }
    // Lets the held job go on; the worker's later jobs are held no more.
    void Release(ShareWorker& worker)
    {
        worker.SetHoldForTest({});
        open.set_value();
    }
};

TEST(ShareWorkerTest, AJobThatAnswersInTimeIsDone)
{
    ShareWorker worker;
    auto value = std::make_shared<int>(0);
    EXPECT_EQ(worker.Run([value] { *value = 7; }), ShareWorker::Answer::InTime);
    EXPECT_EQ(*value, 7);
    EXPECT_FALSE(worker.Busy());
}

TEST(ShareWorkerTest, AJobThatHangsIsLeftAndItsLateAnswerRunsOnTheWindowThread)
{
    const ShortLimit limit;
    ShareWorker worker;
    Gate gate;
    worker.SetHoldForTest(gate.Hold());
    auto value = std::make_shared<std::atomic<int>>(0);
    int late = 0;
    bool onWindowThread = false;
    EXPECT_EQ(worker.Run([value] { *value = 7; },
                         [&] {
                             ++late;
                             onWindowThread = QThread::currentThread() == qApp->thread();
                         }),
              ShareWorker::Answer::Late);
    EXPECT_TRUE(worker.Busy());
    // No queue behind it: the next job is refused, and never runs.
    EXPECT_EQ(worker.Run([value] { *value = 99; }), ShareWorker::Answer::Busy);
    gate.Release(worker);
    ASSERT_TRUE(PumpUntil([&] { return late > 0; }));
    EXPECT_EQ(late, 1);
    EXPECT_TRUE(onWindowThread);
    EXPECT_EQ(value->load(), 7);
    EXPECT_EQ(worker.Run([value] { *value = 8; }), ShareWorker::Answer::InTime) << "free again";
    EXPECT_EQ(value->load(), 8);
}

// A worker made ready on the window thread takes its jobs from another (a save's own thread): they
// answer there, and a late answer still comes to the window thread.
TEST(ShareWorkerTest, JobsFromAnotherThreadAnswerThereAndTheirLateAnswerOnTheWindowThread)
{
    const ShortLimit limit;
    ShareWorker worker;
    worker.AnswerLateOnThisThread();
    Gate gate;
    auto value = std::make_shared<std::atomic<int>>(0);
    ShareWorker::Answer inTime = ShareWorker::Answer::Busy;
    ShareWorker::Answer held = ShareWorker::Answer::InTime;
    std::thread::id lateOn;
    std::thread other([&] {
        inTime = worker.Run([value] { *value = 7; });
        worker.SetHoldForTest(gate.Hold());
        held = worker.Run([value] { *value = 8; }, [&] { lateOn = std::this_thread::get_id(); });
    });
    other.join();
    EXPECT_EQ(inTime, ShareWorker::Answer::InTime);
    EXPECT_EQ(held, ShareWorker::Answer::Late);
    EXPECT_TRUE(worker.Busy()) << "seen from the window thread too";
    gate.Release(worker);
    ASSERT_TRUE(PumpUntil([&] { return lateOn != std::thread::id(); }));
    EXPECT_EQ(lateOn, std::this_thread::get_id());
    EXPECT_EQ(value->load(), 8);
    EXPECT_FALSE(worker.Busy());
}

// Start and Wait: this thread works while the job runs, and the Wait answers as Run would.
TEST(ShareWorkerTest, AStartedJobRunsWhileThisThreadWorksAndItsWaitAnswersAsRun)
{
    const ShortLimit limit;
    ShareWorker worker;
    Gate gate;
    worker.SetHoldForTest(gate.Hold());
    auto value = std::make_shared<std::atomic<int>>(0);
    ASSERT_EQ(worker.Start([value] { *value = 7; }), ShareWorker::Answer::Working);
    EXPECT_EQ(worker.Start([value] { *value = 99; }), ShareWorker::Answer::Busy) << "no queue";
    EXPECT_EQ(value->load(), 0) << "held on the worker while this thread goes on";
    gate.Release(worker);
    EXPECT_EQ(worker.Wait(), ShareWorker::Answer::InTime);
    EXPECT_EQ(value->load(), 7);
    EXPECT_EQ(worker.Run([value] { *value = 8; }), ShareWorker::Answer::InTime) << "free again";

    Gate hang;
    worker.SetHoldForTest(hang.Hold());
    int late = 0;
    ASSERT_EQ(worker.Start([value] { *value = 9; }), ShareWorker::Answer::Working);
    EXPECT_EQ(worker.Wait([&] { ++late; }), ShareWorker::Answer::Late);
    worker.SetHoldForTest({});
    hang.open.set_value();
    ASSERT_TRUE(PumpUntil([&] { return late > 0; }));
    EXPECT_EQ(value->load(), 9);
}

// A worker whose started job was never waited for ends all the same.
TEST(ShareWorkerTest, AWorkerEndsWithAStartedJobNotWaitedFor)
{
    auto value = std::make_shared<std::atomic<int>>(0);
    {
        ShareWorker worker;
        ASSERT_EQ(worker.Start([value] { *value = 7; }), ShareWorker::Answer::Working);
    }
    EXPECT_TRUE(PumpUntil([&] { return value->load() == 7; }));
}

// A large file read or written at the disk's pace: the job moves on until the test says it stops,
// and ends when the test says so.
TEST(ShareWorkerTest, AJobThatMovesOnPastTheLimitIsNoOutageUntilItStopsMovingOn)
{
    ShareWorker::SetLimitForTest(1000ms);
    ShareWorker worker;
    enum Phase { Moving, Stopped, Ended };
    auto phase = std::make_shared<std::atomic<int>>(Moving);
    const auto job = [phase] {
        while (*phase == Moving) {
            ShareWorker::MovedOn();
            std::this_thread::sleep_for(1ms); // a piece of the file
        }
        while (*phase == Stopped)
            std::this_thread::sleep_for(1ms); // the share stopped answering
    };
    int late = 0;
    EXPECT_EQ(worker.Run(job, [&] { ++late; }), ShareWorker::Answer::Working);
    EXPECT_TRUE(worker.Answering());
    const ShareWorker::Answer behind = worker.Run([] {});
    EXPECT_EQ(behind, ShareWorker::Answer::Busy);
    EXPECT_FALSE(worker.NoAnswer(behind)) << "busy with a job that moves on";

    *phase = Stopped;
    ASSERT_TRUE(PumpUntil([&] { return !worker.Answering(); }));
    EXPECT_TRUE(worker.NoAnswer(worker.Run([] {}))) << "behind a job that stopped moving on";

    *phase = Ended;
    ASSERT_TRUE(PumpUntil([&] { return late > 0; }));
    EXPECT_TRUE(worker.Answering());
    EXPECT_EQ(worker.Run([] { ShareWorker::MovedOn(); }), ShareWorker::Answer::InTime);
    ShareWorker::SetLimitForTest(2000ms);
}

// A folder the user left while its job hangs: the next job runs at once, and the left job's answer,
// queued or still to come, never reaches the window thread.
TEST(ShareWorkerTest, AWorkerThatLeavesItsJobRunsTheNextAtOnceAndDropsTheLeftJobsAnswer)
{
    const ShortLimit limit;
    ShareWorker worker;
    Gate gate;
    worker.SetHoldForTest(gate.Hold());
    auto ended = std::make_shared<std::atomic<bool>>(false);
    int late = 0;
    ASSERT_EQ(worker.Run([ended] { *ended = true; }, [&] { ++late; }), ShareWorker::Answer::Late);
    worker.Leave();
    EXPECT_FALSE(worker.Busy());
    EXPECT_TRUE(worker.Answering());
    auto value = std::make_shared<int>(0);
    EXPECT_EQ(worker.Run([value] { *value = 7; }), ShareWorker::Answer::InTime) << "not behind the left job";
    EXPECT_EQ(*value, 7);

    // The left job ends; a marker posted after it comes through the event loop, its answer never.
    gate.open.set_value();
    while (!ended->load())
        std::this_thread::yield();
    bool marker = false;
    QMetaObject::invokeMethod(
        qApp, [&] { marker = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(PumpUntil([&] { return marker; }));
    EXPECT_EQ(late, 0);

    // An answer already queued when the worker leaves goes too.
    Gate second;
    worker.SetHoldForTest(second.Hold());
    auto done = std::make_shared<std::atomic<bool>>(false);
    ASSERT_EQ(worker.Run([done] { *done = true; }, [&] { ++late; }), ShareWorker::Answer::Late);
    second.open.set_value();
    while (!done->load())
        std::this_thread::yield();
    worker.Leave();
    marker = false;
    QMetaObject::invokeMethod(
        qApp, [&] { marker = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(PumpUntil([&] { return marker; }));
    EXPECT_EQ(late, 0);
    EXPECT_EQ(worker.Run([value] { *value = 8; }), ShareWorker::Answer::InTime);
}

TEST(ShareWorkerTest, AJobThatNeverMovesOnIsNoAnswer)
{
    const ShortLimit limit;
    ShareWorker worker;
    Gate gate;
    worker.SetHoldForTest(gate.Hold());
    const ShareWorker::Answer answer = worker.Run([] { ShareWorker::MovedOn(); });
    EXPECT_EQ(answer, ShareWorker::Answer::Late);
    EXPECT_TRUE(worker.NoAnswer(answer));
    EXPECT_FALSE(worker.Answering());
    EXPECT_TRUE(worker.NoAnswer(worker.Run([] {})));
    gate.Release(worker);
    ASSERT_TRUE(PumpUntil([&] { return !worker.Busy(); }));
    EXPECT_TRUE(worker.Answering());
}

TEST(ShareWorkerTest, AWorkerEndsWithoutWaitingForAJobThatHangs)
{
    const ShortLimit limit;
    Gate gate;
    auto ran = std::make_shared<std::atomic<bool>>(false);
    bool lateRan = false;
    {
        ShareWorker worker;
        worker.SetHoldForTest(gate.Hold());
        EXPECT_EQ(worker.Run([ran] { *ran = true; }, [&] { lateRan = true; }), ShareWorker::Answer::Late);
    } // returns although the job still hangs
    gate.open.set_value();
    ASSERT_TRUE(PumpUntil([&] { return ran->load(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(lateRan) << "a late answer for a worker that is gone is dropped";
}

} // namespace
