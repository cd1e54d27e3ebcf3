// One reminder pass (expiry pass with its saves, then the COMING UP and TODAY! lists) and one
// alarm check: on the realistic events at 10,000 to 1,000,000 with the real pop-ups, and on the
// earlier data where few are due with pop-ups that only count.
#include "BenchProgram.h"
#include "RealisticEvents.h"
#include "events/AppContext.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsReminder.h"
#include "events/frmReminder.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Clock.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(14, 5, 10));

// A pop-up that only counts its lines (or keeps them), so the figures are the pass's own.
class CountingPopup : public QObject, public ReminderPopup
{
public:
    explicit CountingPopup(bool keepLines) : keep(keepLines) {}
    void ClearList() override
    {
        lines = 0;
        kept.clear();
    }
    void AddToList(const QString& line) override
    {
        ++lines;
        if (keep)
            kept << line;
    }
    int ListCount() const override { return lines; }
    void setHeading(const QString&) override {}
    void setMakeNoise(bool) override {}
    void setWavFileName(const QString&) override {}
    void MakeTopmost() override {}
    void Unload() override {}
    QObject* Lifetime() override { return this; }
    int lines = 0;
    bool keep = false;
    QStringList kept;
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

    ReminderPopupFactory factory(bool keepLines = false)
    {
        return [this, keepLines] {
            popups.push_back(std::make_unique<CountingPopup>(keepLines));
            return popups.back().get();
        };
    }

    clsDbXml& clearStores()
    {
        clsDbXml& store = *ctx.LocalEvents;
        store.AllEvents.Clear();
        store.SetDBFilename(dir.filePath("Events.xml"));
        ctx.ExpiredEvents->AllEvents.Clear();
        ctx.ExpiredEvents->SetDBFilename(dir.filePath("Expired.xml"));
        return store;
    }

    void fillRealistic(int n) { RealisticEvents(OleDate::FromQDateTime(kNow)).AddTo(clearStores(), n); }

    // The earlier data: n events of mixed rules due over the coming year (every seventh today,
    // with an alarm at a minute of the day); one in `pastEvery` is already past due.
    void fill(int n, int pastEvery)
    {
        clsDbXml& store = clearStores();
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

// The program's pop-ups that passes made, kept to be counted and closed.
struct Popups
{
    std::vector<QPointer<frmReminder>> made;

    ReminderPopupFactory factory(AppContext& ctx)
    {
        return [this, &ctx]() -> ReminderPopup* {
            made.emplace_back(new frmReminder(ctx));
            return made.back();
        };
    }
    void countLines(benchmark::State& state) const
    {
        for (const QPointer<frmReminder>& w : made)
            if (w)
                state.counters[w->windowTitle() == "TODAY!" ? "today_lines" : "coming_up_lines"] =
                    w->ListCount();
    }
    void close()
    {
        for (QPointer<frmReminder>& w : made)
            delete w.data();
        made.clear();
    }
};

// A pass on the realistic events with the program's own pop-ups, as on a day when nothing has
// expired since the last one: its saves, the lines of about 39% of the events and their order.
void BM_ReminderPass(benchmark::State& state)
{
    Fixture f;
    const int n = int(state.range(0));
    f.fillRealistic(n);
    Popups popups;
    for (auto _ : state) {
        popups.close();
        clsReminder(f.ctx, popups.factory(f.ctx)).DisplayReminders();
    }
    popups.countLines(state);
    popups.close();
    // The pass ends with a save of the whole file; its share is the save's own figure.
    QElapsedTimer save;
    save.start();
    f.ctx.LocalEvents->SaveDB();
    state.counters["save_ms"] = double(save.nsecsElapsed()) / 1e6;
    perEvent(state, n);
}

// The program's pop-up given the lines of a pass, from its first line to its first tick, drawn at
// its first line and again scrolled to its last: the TODAY! and COMING UP windows in turn.
void BM_ReminderWindowsShown(benchmark::State& state)
{
    Fixture f;
    const int n = int(state.range(0));
    f.fillRealistic(n);
    clsReminder(f.ctx, f.factory(true)).DisplayReminders();
    std::vector<QStringList> windows;
    for (const auto& popup : f.popups)
        windows.push_back(popup->kept);
    for (auto _ : state) {
        for (const QStringList& lines : windows) {
            frmReminder w(f.ctx);
            w.ClearList();
            for (const QString& line : lines)
                w.AddToList(line);
            w.setHeading(QStringLiteral("COMING UP"));
            w.Timer1_Timer();
            benchmark::DoNotOptimize(w.grab());
            w.findChild<QAbstractItemView*>("lstReminders")->scrollToBottom();
            benchmark::DoNotOptimize(w.grab());
        }
    }
    qsizetype lines = 0;
    for (const QStringList& w : windows)
        lines += w.size();
    state.counters["lines"] = double(lines);
    perEvent(state, n);
}

// The pass on the earlier data, whose pop-ups only count their lines.
void BM_ReminderPassFewDue(benchmark::State& state)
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

BENCHMARK(BM_ReminderPass)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReminderWindowsShown)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReminderPassFewDue)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassSavesAlone)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReminderPassWithExpiry)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlarmCheck)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // "--write FILE N": the realistic events of today as an event file, to start the program on.
    if (argc == 4 && QByteArray(argv[1]) == "--write") {
        RealisticEvents::WriteFile(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                                   OleDate::FromQDate(QDate::currentDate()));
        return 0;
    }
    // The offscreen platform cannot raise windows and says so at every tick.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
