/*
 * Gives wall-clock time, the current OleDate and monotonic milliseconds, each from a test fake
 * when one is set. Both fakes live in one shared State; Advance moves only the fakes already set,
 * and Reset clears both.
 */
#include "Clock.h"

#include <QElapsedTimer>
#include <optional>

namespace {
struct State
{
    std::optional<QDateTime> fakeNow;
    std::optional<qint64> fakeMonotonic;
};
State& state()
{
    static State s;
    return s;
}
const QElapsedTimer& monotonic()
{
    // The timer starts on the first call, so monotonic time counts from first use.
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}
} // namespace

QDateTime Clock::Now()
{
    return state().fakeNow ? *state().fakeNow : QDateTime::currentDateTime();
}

OleDate Clock::NowDate()
{
    if (state().fakeNow)
        return OleDate::FromQDateTime(*state().fakeNow);
    // The local offset is looked up at most once a minute; offsets change on whole minutes.
    static qint64 offsetValidUntilMs = 0;
    static qint64 offsetSeconds = 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms >= offsetValidUntilMs) {
        offsetSeconds = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
        // Valid to the next whole minute: ms 125000 gives 180000.
        offsetValidUntilMs = (ms / 60000 + 1) * 60000;
    }
    const qint64 localSeconds = ms / 1000 + offsetSeconds;
    // Floor division, so that -1 local second gives day -1 and second of day 86399.
    const qint64 days = localSeconds >= 0 ? localSeconds / 86400 : (localSeconds - 86399) / 86400;
    const qint64 secondOfDay = localSeconds - days * 86400;
    // 25569 is the count of days from the OLE epoch to 1970-01-01.
    return OleDate(double(days + 25569) + double(secondOfDay) / 86400.0);
}

qint64 Clock::MonotonicMs()
{
    return state().fakeMonotonic ? *state().fakeMonotonic : monotonic().elapsed();
}

void Clock::SetFakeNow(const QDateTime& now)
{
    state().fakeNow = now;
}

void Clock::SetFakeMonotonic(qint64 ms)
{
    state().fakeMonotonic = ms;
}

void Clock::Advance(qint64 ms)
{
    if (state().fakeNow)
        state().fakeNow = state().fakeNow->addMSecs(ms);
    if (state().fakeMonotonic)
        *state().fakeMonotonic += ms;
}

void Clock::Reset()
{
    state() = State{};
}
