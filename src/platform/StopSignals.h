#pragma once
#include <QString>
#include <functional>

class QObject;

// The signals that ask the program to end: SIGTERM (the session's end), SIGINT and SIGHUP (the
// terminal went). The first is handed to the event loop for the orderly shut-down and starts a
// watchdog that ends the process if that shut-down hangs; once a shut-down has begun, a further
// signal ends the process at once.
namespace StopSignals {
// The exit status of a process the watchdog ended.
constexpr int WatchdogStatus = 2;
// How long an orderly shut-down may take once the watchdog runs.
constexpr int WatchdogSeconds = 20;

// Calls `stop` with the signal's number from `owner`'s event loop when one of the signals comes.
// A signal the process was started to ignore (nohup) stays ignored. Called once per process.
void Watch(QObject* owner, std::function<void(int signal)> stop, int watchdogSeconds = WatchdogSeconds);
// A shut-down has begun: from now on each of the signals ends the process at once.
void ShutDownBegun();
// Starts the watchdog for a shut-down that no signal started (the session's end); a second
// start changes nothing.
void StartWatchdog();
// What the watchdog does just before it ends the process: system calls only, as another thread
// may be stuck anywhere. A process kept alive after its end by a thread in an uninterruptible wait
// must hold nothing a new start needs.
void BeforeWatchdogEnd(void (*last)() noexcept);
// In a child just forked: the signals end it as they would any process, and it lets go of the
// program's end of the signals, so that a signal sent to it never ends the program. Only
// async-signal-safe calls.
void ForChild() noexcept;
// "SIGTERM", "SIGINT" or "SIGHUP"; "signal N" for any other.
QString Name(int signal);
} // namespace StopSignals
