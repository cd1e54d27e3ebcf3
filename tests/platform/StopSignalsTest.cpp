// The signals that end the program, each tried in a child process of its own (a death test), since
// what they do is end a process or keep it alive.
#include "platform/StopSignals.h"
#include "platform/ChildProcess.h"

#include <QCoreApplication>
#include <QObject>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// A callback that ends the child with this plus the signal's number shows which signal reached it.
constexpr int kReachedLoop = 40;

void endWithSignalNumber(int signal)
{
    ::_exit(kReachedLoop + signal);
}

// The orderly shut-down, stuck: it never returns.
void hang(int)
{
    for (;;)
        ::pause();
}

// What the watchdog is to let go of before it ends the process, seen on stderr.
void sayReleased() noexcept
{
    static const char text[] = "let go\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, sizeof text - 1);
}

[[noreturn]] void runLoop()
{
    for (;;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

class StopSignalsTest : public ::testing::Test
{
protected:
    // The test program runs Qt's threads: the child is started afresh rather than forked.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    QObject owner;
};
} // namespace

TEST_F(StopSignalsTest, TheFirstSignalIsHandedToTheEventLoop)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(StopSignals::Name(signal).toStdString());
        EXPECT_EXIT(
            {
                StopSignals::Watch(&owner, endWithSignalNumber);
                ::raise(signal);
                runLoop();
            },
            ::testing::ExitedWithCode(kReachedLoop + signal), "");
    }
}

TEST_F(StopSignalsTest, ASignalTheProcessWasStartedToIgnoreStaysIgnored)
{
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);
            StopSignals::Watch(&owner, endWithSignalNumber);
            ::raise(SIGHUP);
            ::raise(SIGTERM);
            runLoop();
        },
        ::testing::ExitedWithCode(kReachedLoop + SIGTERM), "");
}

TEST_F(StopSignalsTest, OnceAShutDownIsDueAFurtherSignalEndsTheProcessAtOnce)
{
    // A second signal before the event loop took the first, and a first one after a shut-down
    // that no signal started.
    EXPECT_EXIT(
        {
            StopSignals::Watch(&owner, hang);
            ::raise(SIGTERM);
            ::raise(SIGTERM);
            runLoop();
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EXIT(
        {
            StopSignals::Watch(&owner, hang);
            StopSignals::ShutDownBegun();
            ::raise(SIGINT);
            runLoop();
        },
        ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(StopSignalsTest, TheWatchdogEndsAShutDownThatHangs)
{
    // Started by the signal, and by the session's end.
    EXPECT_EXIT(
        {
            StopSignals::Watch(&owner, hang, 1);
            ::raise(SIGTERM);
            runLoop();
        },
        ::testing::ExitedWithCode(StopSignals::WatchdogStatus), "did not end in time");
    EXPECT_EXIT(
        {
            StopSignals::Watch(&owner, hang, 1);
            StopSignals::StartWatchdog();
            hang(0);
        },
        ::testing::ExitedWithCode(StopSignals::WatchdogStatus), "did not end in time");
}

// A process the watchdog ends may stay alive with a thread stuck in the kernel; what it holds for
// the next start it lets go of first.
TEST_F(StopSignalsTest, TheWatchdogLetsGoOfWhatItWasGivenBeforeItEndsTheProcess)
{
    EXPECT_EXIT(
        {
            StopSignals::BeforeWatchdogEnd(sayReleased);
            StopSignals::Watch(&owner, hang, 1);
            ::raise(SIGTERM);
            runLoop();
        },
        ::testing::ExitedWithCode(StopSignals::WatchdogStatus),
        "let go\nZov2: the shut-down did not end in time");
}

// A child process the program forks for outside work is a process of its own: a signal sent to it
// ends the child alone, and the program's own signals still reach the program.
TEST_F(StopSignalsTest, ASignalToAForkedChildEndsTheChildAlone)
{
    EXPECT_EXIT(
        {
            StopSignals::Watch(&owner, endWithSignalNumber);
            const ChildProcess::Answer answer = ChildProcess::Run(
                [](int) {
                    ::raise(SIGHUP);
                    return 0;
                },
                {}, nullptr);
            if (answer.end != ChildProcess::End::Exited || answer.exitCode != -1)
                ::_exit(1);
            // A byte the child's signal put on the program's signal socket would be read first.
            ::raise(SIGTERM);
            runLoop();
        },
        ::testing::ExitedWithCode(kReachedLoop + SIGTERM), "");
}
