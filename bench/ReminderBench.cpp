// One reminder pass (expiry pass with its saves, then the COMING UP and TODAY! lists) and one
// alarm check, over 100,000 local events.
#include "BenchProgram.h"
#include "events/AppContext.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsReminder.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Clock.h"

#include <QCoreApplication>
#include <QObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(14, 5, 10));

// A pop-up that only counts its lines, so the figures are the pass's own.
class CountingPopup : public QObject, public ReminderPopup
{
public:
    void ClearList() override { lines = 0; }
    void AddToList(const QString&) override { ++lines; }
    int ListCount() const override { return lines; }
    void setHeading(const QString&) override {}
    void setMakeNoise(bool) override {}
    void setWavFileName(const QString&) override {}
    void MakeTopmost() override {}
    void Unload() override {}
    QObject* Lifetime() override { return this; }
    int lines = 0;
};

struct Fixture : BenchProgram
{
    std::vector<std::unique_ptr<CountingPopup>> popups;

    Fixture() { Clock::SetFakeNow(kNow); }
    ~Fixture()
    {
        Clock::Reset();
        FiredAlarms().Reset();
    }

    ReminderPopupFactory factory()
    {
        return [this] {
            popups.push_back(std::make_unique<CountingPopup>());
            return popups.back().get();
        };
    }

    // n events of mixed rules due over the coming year (every seventh today, with an alarm at a
    // minute of the day); one in `pastEvery` is already past due.
    void fill(int n, int pastEvery)
    {
        clsDbXml& store = *ctx.LocalEvents;
        store.AllEvents.Clear();
        store.SetDBFilename(dir.filePath("Events.xml"));
        ctx.ExpiredEvents->AllEvents.Clear();
        ctx.ExpiredEvents->SetDBFilename(dir.filePath("Expired.xml"));
        const OleDate today = OleDate::FromQDateTime(kNow).DateOnly();
        for (int i = 0; i < n; ++i) {
            auto e = std::make_shared<clsEvent>();
            e->setDesc(QStringLiteral("Event %1: call the garage about the service").arg(i));
            e->setOwner("Bob");
            e->setLayer(int16_t(1 + i % 19));
            e->setRecurring(i % 3 != 0);
            e->setRecurrenceType(i % 6);
            e->setPeriod(int16_t(1 + i % 4));
            e->setDayOfMonth(int16_t(1 + i % 28));
            e->setWeekDays(int16_t(2 << (i % 7)));
            const bool past = pastEvery > 0 && i % pastEvery == 0;
            e->setDueDate(today.AddDays(past ? -(1 + i % 30) : (i % 7 == 0 ? 0 : i % 365)));
            e->setDaysWarning(int16_t(i % 8));
            e->setAlarmSet(i % 2 == 0);
            e->setAlarmTime(OleDate::TimeSerial((i / 60) % 24, i % 60, 0));
            e->PlayWav = i % 5 == 0;
            store.StoreRecord(e);
        }
    }
};

void perEvent(benchmark::State& state, int n)
{
    state.counters["per_event"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A pass as on a day when nothing has expired since the last one.
void BM_ReminderPass(benchmark::State& state)
{
    Fixture f;
    const int n = int(state.range(0));
    f.fill(n, 0);
    for (auto _ : state) {
        clsReminder(f.ctx, f.factory()).DisplayReminders();
        f.popups.clear();
    }
    perEvent(state, n);
}

// The save that ends a pass that moves nothing to the expired store, alone: the rest of the
// pass's figure is its own work.
void BM_PassSavesAlone(benchmark::State& state)
{
    Fixture f;
    const int n = int(state.range(0));
    f.fill(n, 0);
    for (auto _ : state)
        f.ctx.LocalEvents->SaveDB();
    perEvent(state, n);
}

// A pass that moves 1% of the events (repeating ones on, one-off ones to the expired store).
void BM_ReminderPassWithExpiry(benchmark::State& state)
{
    Fixture f;
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        f.fill(n, 100);
        state.ResumeTiming();
        clsReminder(f.ctx, f.factory()).DisplayReminders();
        f.popups.clear();
    }
    perEvent(state, n);
}

// The check of one refresh tick; the memory of fired alarms is cleared so every tick does the full
// matching.
void BM_AlarmCheck(benchmark::State& state)
{
    Fixture f;
    const int n = int(state.range(0));
    f.fill(n, 0);
    for (auto _ : state) {
        FiredAlarms().Reset();
        clsReminder(f.ctx, f.factory()).DisplayAlarms(*f.ctx.LocalEvents);
        f.popups.clear();
    }
    perEvent(state, n);
}

BENCHMARK(BM_ReminderPass)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassSavesAlone)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReminderPassWithExpiry)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlarmCheck)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
