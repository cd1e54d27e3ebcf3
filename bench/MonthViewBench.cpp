// The month view: opening the current month and paging to the next or previous one on the realistic
// events at 10,000 to 1,000,000, from the local store or from the file, with the peak memory of the
// month view; and the earlier case, one month with
// 10,000 local events and three other users' files of 10,000 events each, shown five years after
// the events' due dates, against the reading of those files.
#include "BenchProgram.h"
#include "ProcessMemory.h"
#include "RealisticEvents.h"
#include "editor/MonthEvents.h"
#include "editor/MonthGrid.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kEventsPerFile = 10000;
constexpr int kFiles = 4;
const char* const kPeers[] = {"ann", "cid", "dee"};

// A file of events under every rule with values that give dates, a third of them one-off, due
// through 2026.
void writeEvents(BenchProgram& program, const QString& name, const QString& owner)
{
    clsDbXml store(program.ctx);
    store.SetDBFilename(program.dir.filePath(name));
    for (int i = 0; i < kEventsPerFile; ++i) {
        auto e = std::make_shared<clsEvent>();
        e->setDesc(QStringLiteral("Event %1 of %2: call the garage about the service").arg(i).arg(owner));
        e->setOwner(owner);
        e->setLayer(int16_t(i % 20));
        e->SharedEvent = owner != QLatin1String("Bob");
        e->setDueDate(OleDate::DateSerial(2026, 1 + i % 12, 1 + i % 28));
        e->setStartDate(e->DueDate());
        e->setRecurring(i % 3 != 0);
        e->setRecurrenceType(i % 6);
        e->setPeriod(int16_t(1 + i % 4));
        e->setWeekDays(int16_t(2 << (i % 7)));
        e->setDayOfMonth(int16_t(1 + i % 31));
        e->setMonthNumber(int16_t(i % 2 ? 13 : 1 + i % 12));
        e->setDaynumber(int16_t(1 + i % 5));
        e->setDayOfWeek(int16_t(1 + i % 7));
        e->IDCode = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        store.StoreRecord(e);
    }
    store.SaveDB();
}

struct MonthProgram : BenchProgram
{
    MonthProgram()
    {
        ctx.LocalEventsFile = dir.filePath("Events.xml");
        writeEvents(*this, "Events.xml", "Bob");
        QByteArray list = "Bob\r\n";
        for (const char* peer : kPeers) {
            writeEvents(*this, QStringLiteral("Shared_%1.xml").arg(QLatin1String(peer)), QLatin1String(peer));
            list += QByteArray(peer) + "\r\n";
        }
        QFile users(dir.filePath("ZovShared.ini"));
        users.open(QIODevice::WriteOnly);
        users.write(list);
    }
};

void perEvent(benchmark::State& state)
{
    state.counters["per_event"] =
        benchmark::Counter(double(kEventsPerFile * kFiles),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The bytes of the four files alone.
void BM_ReadFileBytes(benchmark::State& state)
{
    MonthProgram program;
    QStringList files = {program.ctx.LocalEventsFile};
    for (const char* peer : kPeers)
        files << program.dir.filePath(QStringLiteral("Shared_%1.xml").arg(QLatin1String(peer)));
    for (auto _ : state)
        for (const QString& name : files) {
            QFile f(name);
            f.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(f.readAll());
        }
    perEvent(state);
}

// The four files' events read one by one, as every month must read them.
void BM_ReadFourFiles(benchmark::State& state)
{
    struct Counter : MonthEvents::Taker
    {
        void Take(const clsEvent&) override { ++events; }
        void FileBegins() override {}
        void FileDropped() override {}
        int events = 0;
    };
    MonthProgram program;
    for (auto _ : state) {
        Counter counter;
        MonthEvents(program.ctx).Read(counter);
        benchmark::DoNotOptimize(counter.events);
    }
    perEvent(state);
}

// One month: the files read, every event moved to the month and the cells filled.
void BM_LoadMonthFiveYearsAhead(benchmark::State& state)
{
    MonthProgram program;
    MonthGrid grid(program.ctx);
    for (auto _ : state) {
        grid.LoadMonth(12, 2031, MonthGrid::AllCategories);
        benchmark::DoNotOptimize(grid.Boxes());
    }
    qsizetype lines = 0;
    for (const auto& cell : grid.Boxes())
        lines += cell.Caption.count(QChar(13));
    state.counters["cell_lines"] = double(lines);
    perEvent(state);
}

// The local events file of n realistic events, written by a child process, so that the memory
// of the writing is not counted as the month view's; with `stored`, the local store holds it, as
// in the program, whose month view takes the events from there.
struct RealisticMonth : BenchProgram
{
    explicit RealisticMonth(int n, bool stored = true)
    {
        ctx.LocalEventsFile = dir.filePath("Events.xml");
        const pid_t child = fork();
        if (child == 0) {
            // Ends without unwinding: the folder is the parent's.
            try {
                RealisticEvents::WriteFile(ctx, ctx.LocalEventsFile, n,
                                           OleDate::FromQDate(QDate::currentDate()));
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            qFatal("The events file was not written");
        if (stored)
            ctx.LocalEvents->LoadDB(ctx.LocalEventsFile);
        residentMB = double(StatusKilobytes("VmRSS:")) / 1024.0;
        // The peak memory is counted from here: that of the month view alone.
        RestartResidentPeak();
    }
    double residentMB = 0; // before the month view: the store's events where it holds them
};

// The process's peak memory since it was last reset, in MB.
double peakMB()
{
    if (const long peak = StatusKilobytes("VmHWM:"))
        return double(peak) / 1024.0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void monthCounters(benchmark::State& state, const MonthGrid& grid, const RealisticMonth& program)
{
    qsizetype lines = 0;
    qsizetype toolTips = 0;
    for (const auto& cell : grid.Boxes()) {
        lines += cell.Caption.count(QChar(13));
        toolTips += cell.ToolTip.size();
    }
    state.counters["cell_lines"] = double(lines);
    state.counters["tooltip_chars"] = double(toolTips);
    state.counters["peak_MB"] = peakMB();
    state.counters["before_MB"] = program.residentMB;
    state.counters["per_event"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The window's first month: this month's cells filled from the local store (range 1 = 1), or
// from the file where no store holds it.
void BM_OpenMonth(benchmark::State& state)
{
    RealisticMonth program(int(state.range(0)), state.range(1) != 0);
    MonthGrid grid(program.ctx);
    const QDate today = QDate::currentDate();
    for (auto _ : state)
        grid.LoadMonth(today.month(), today.year(), MonthGrid::AllCategories);
    monthCounters(state, grid, program);
}

// A step from this month, "next month" (range 2 = 1) or "previous month" (0): the next month
// filled.
void BM_StepMonth(benchmark::State& state)
{
    RealisticMonth program(int(state.range(0)), state.range(1) != 0);
    MonthGrid grid(program.ctx);
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        state.PauseTiming();
        grid.LoadMonth(today.month(), today.year(), MonthGrid::AllCategories);
        state.ResumeTiming();
        grid.Navigate(state.range(2) ? MonthGrid::Step::NextMonth : MonthGrid::Step::PrevMonth);
        grid.LoadMonth(grid.ShownMonth, grid.ShownYear, MonthGrid::AllCategories);
    }
    monthCounters(state, grid, program);
}

void BM_NextMonth(benchmark::State& state)
{
    BM_StepMonth(state);
}

void BM_PrevMonth(benchmark::State& state)
{
    BM_StepMonth(state);
}

BENCHMARK(BM_OpenMonth)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextMonth)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 0}, {1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrevMonth)
    ->ArgsProduct({{100000, 1000000}, {1}, {0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFourFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMonthFiveYearsAhead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
