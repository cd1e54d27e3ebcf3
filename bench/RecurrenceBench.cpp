// Next due dates for 100,000 events, as the load and every reminder pass compute them.
#include "events/clsEvent.h"
#include "runtime/Clock.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

constexpr int kEvents = 100000;

// A mix of all six rules with the values the editor produces. Anchors of the rules counted from
// a start date lie up to three years back, as they do for events not opened for a while.
std::vector<clsEvent> MixedEvents(int rule)
{
    std::mt19937 random(20080415);
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    const OleDate today = Clock::Today();
    std::vector<clsEvent> events(kEvents);
    for (clsEvent& e : events) {
        const int type = rule >= 0 ? rule : pick(0, 5);
        e.setRecurring(true);
        e.setRecurrenceType(type);
        switch (type) {
        case rtDayOfWeek:
            e.setWeekDays(int16_t(2 << pick(0, 6)));
            break;
        case rtMonthly:
            e.setDayOfMonth(int16_t(pick(1, 31)));
            e.setMonthNumber(int16_t(pick(1, 13)));
            break;
        case rtEveryXMonths:
            e.setPeriod(int16_t(pick(1, 12)));
            e.setStartDate(today.AddDays(-pick(0, 3 * 365)));
            break;
        case rtEveryXWeeks:
            e.setPeriod(int16_t(pick(1, 8)));
            e.setStartDate(today.AddDays(-pick(0, 3 * 365)));
            break;
        case rtDayXOfMonth:
            e.setDaynumber(int16_t(pick(1, 5)));
            e.setDayOfWeek(int16_t(pick(1, 7)));
            e.setMonthNumber(int16_t(pick(0, 12)));
            break;
        case rtEveryXDays:
            e.setPeriod(int16_t(pick(1, 60)));
            e.setStartDate(today.AddDays(-pick(0, 3 * 365)));
            break;
        }
    }
    return events;
}

enum class Mode {
    FakeClock,        // CalcNextDueDate() with a set clock: the calculation alone
    RealClock,        // CalcNextDueDate() reading the wall clock for every event
    ClockOncePerPass, // the wall clock read once, CalcNextDueDate(now) for every event
    AfterDate,        // CalcNextAfterDate(today), as the month view and push use it
};

// Each pass starts from the stored anchors again, so every pass does the work of a load.
void RunPass(benchmark::State& state, Mode mode)
{
    if (mode == Mode::FakeClock || mode == Mode::AfterDate)
        Clock::SetFakeNow(QDateTime(QDate(2008, 4, 15), QTime(9, 30)));
    std::vector<clsEvent> events = MixedEvents(int(state.range(0)));
    std::vector<OleDate> anchors;
    for (const clsEvent& e : events)
        anchors.push_back(e.StartDate());
    const OleDate base = Clock::Today();
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < events.size(); ++i)
            events[i].setStartDate(anchors[i]);
        state.ResumeTiming();
        switch (mode) {
        case Mode::FakeClock:
        case Mode::RealClock:
            for (clsEvent& e : events)
                benchmark::DoNotOptimize(e.CalcNextDueDate());
            break;
        case Mode::ClockOncePerPass: {
            const OleDate now = Clock::NowDate();
            for (clsEvent& e : events)
                benchmark::DoNotOptimize(e.CalcNextDueDate(now));
            break;
        }
        case Mode::AfterDate:
            for (clsEvent& e : events)
                benchmark::DoNotOptimize(e.CalcNextAfterDate(base));
            break;
        }
    }
    state.counters["events"] = kEvents;
    state.counters["per_event"] = benchmark::Counter(kEvents, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
    Clock::Reset();
}

// Argument: the rule, or -1 for the mix.
void BM_CalcNextDueDate(benchmark::State& state)
{
    RunPass(state, Mode::FakeClock);
}
void BM_CalcNextDueDateRealClock(benchmark::State& state)
{
    RunPass(state, Mode::RealClock);
}
void BM_CalcNextDueDateClockOncePerPass(benchmark::State& state)
{
    RunPass(state, Mode::ClockOncePerPass);
}
void BM_CalcNextAfterDate(benchmark::State& state)
{
    RunPass(state, Mode::AfterDate);
}

BENCHMARK(BM_CalcNextDueDate)->DenseRange(-1, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcNextDueDateRealClock)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcNextDueDateClockOncePerPass)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcNextAfterDate)->Arg(-1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
