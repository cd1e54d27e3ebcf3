/*
 * Waits and lets pending messages through on the GUI thread. ProcessMessages, SystemSleep and
 * InputPending are virtual, so a derived class can replace the real sleeping and event passes.
 * Delay splits waits over a second into half-second sleeps with a message pass after each.
 */
#include "cSHAREDDelay.h"

#include "runtime/Clock.h"
#include "runtime/Value.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cmath>

void cSHAREDDelay::ProcessMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void cSHAREDDelay::SystemSleep(long ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

void cSHAREDDelay::newDoEvents()
{
    if (InputPending())
        ProcessMessages();
}

void cSHAREDDelay::RegularDoEvents()
{
    const qint64 now = Clock::MonotonicMs();
    // Returns while 250 ms or less have passed since the last pass; the first call always
    // processes.
    if (lastPassMs_ && now - *lastPassMs_ <= ThrottleMs)
        return;
    ProcessMessages();
    // Read after processing, so the time the pass itself took does not count toward the next
    // interval.
    lastPassMs_ = Clock::MonotonicMs();
}

void cSHAREDDelay::DoEventss()
{
    ProcessMessages();
}

void cSHAREDDelay::Delay(float delaySeconds)
{
    const double seconds = delaySeconds;
    if (seconds <= 1.0) {
        SystemSleep(long(RoundHalfEven(seconds * 1000.0)));
        return;
    }
    const long whole = long(std::floor(seconds));
    // For 2.3 s: four sleeps of 500 ms, each followed by a message pass, then about 300 ms in one
    // sleep.
    for (long i = 0; i < 2 * whole; ++i) {
        SystemSleep(500);
        newDoEvents();
    }
    const double fraction = seconds - double(whole);
    if (fraction > 0.0)
        SystemSleep(long(RoundHalfEven(fraction * 1000.0)));
}

void cSHAREDDelay::Sleep(long ms)
{
    // Waits over a second take the Delay path so messages get through between its sleeps.
    if (ms > 1000)
        Delay(float(double(ms) / 1000.0));
    else
        SystemSleep(ms);
}

void cSHAREDDelay::MsgWait(long ms)
{
    if (ms <= 0)
        return;
    if (!QCoreApplication::instance()) {
        SystemSleep(ms);
        return;
    }
    // An event loop that ends at the deadline dispatches input and timers as they arrive.
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
}
