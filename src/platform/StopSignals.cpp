/*
 * Turns the stop signals into one byte on a socket pair that Qt's event loop reads, and arms a
 * detached watchdog thread that sleeps on a semaphore. The handler, which Watch installs on each
 * signal not already ignored, sets stopping, writes the signal's number and posts the semaphore.
 * Once stopping is set, by the handler or by ShutDownBegun, a signal takes its default action
 * instead. StartWatchdog posts the semaphore without a signal, and ForChild undoes the handlers,
 * the mask and the pipe ends in a forked child.
 */
#include "StopSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <semaphore.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace StopSignals {
namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t stopping = 0;
sem_t watchdogStart;
bool watchdogReady = false;
std::atomic<void (*)() noexcept> lastStep = nullptr;

// Only async-signal-safe calls here.
void onSignal(int signal)
{
    // write and sem_post can change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    if (stopping) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    } else {
        // Set before the write, so another of the signals arriving now (the empty mask does not
        // block it) takes the default path.
        stopping = 1;
        const unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
        ::sem_post(&watchdogStart);
    }
    errno = savedErrno;
}

// Waits, asleep, for the shut-down to become due, then gives it its time and ends the process if
// it is still running: a write stuck on a dead disk or a hung network folder must not keep the
// session waiting. What was written stays whole: every file goes in by rename.
void watchdog(int seconds)
{
    // Retried when a signal interrupts the wait.
    while (::sem_wait(&watchdogStart) != 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    if (const auto last = lastStep.load())
        last();
    static const char text[] = "Zov2: the shut-down did not end in time; the process ends without it\n";
    // Only write and _exit: no exit handlers run that a stuck thread could block.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(WatchdogStatus);
}

void catchUnlessIgnored(int signal)
{
    struct sigaction old = {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        return;
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // With SA_RESTART, calls the signal interrupts resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(signal, &sa, nullptr);
}
} // namespace

void Watch(QObject* owner, std::function<void(int)> stop, int watchdogSeconds)
{
    // On failure nothing is caught and watchdogReady stays false, so StartWatchdog never posts an
    // uninitialised semaphore.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0 ||
        ::sem_init(&watchdogStart, 0, 0) != 0)
        return;
    watchdogReady = true;
    std::thread(watchdog, watchdogSeconds).detach();
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier, stop = std::move(stop)] {
        unsigned char byte = 0;
        if (::read(signalPipe[0], &byte, 1) != 1)
            return;
        // One stop per run; later signals meet stopping in the handler.
        notifier->setEnabled(false);
        stop(byte);
    });
    for (const int signal : kSignals)
        catchUnlessIgnored(signal);
}

void ShutDownBegun()
{
    stopping = 1;
}

void StartWatchdog()
{
    if (watchdogReady)
        ::sem_post(&watchdogStart);
}

void ForChild() noexcept
{
    // Only this program's handler is reset; an ignored signal stays ignored.
    for (const int signal : kSignals) {
        struct sigaction old = {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == onSignal)
            ::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int& end : signalPipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void BeforeWatchdogEnd(void (*last)() noexcept)
{
    lastStep = last;
}

QString Name(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    }
    return QStringLiteral("signal ") + QString::number(signal);
}
} // namespace StopSignals
