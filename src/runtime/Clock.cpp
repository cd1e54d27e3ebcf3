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
