// The main window's event list: a refill from the stores and a click on a column header, with the
// window shown offscreen, at 10,000 to 1,000,000 events: the realistic events, and the earlier data
// (a tenth of it other users', a seventh shared).
#include "BenchProgram.h"
#include "ProcessMemory.h"
#include "RealisticEvents.h"
#include "editor/frmEvent.h"
#include "events/AppContext.h"
#include "events/PendingSave.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "shell/EventListModel.h"
#include "shell/EventListView.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <time.h>

namespace {

// Processor time of all the program's threads so far, in milliseconds.
double processMs()
{
    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Processor time of the calling thread (the window's) so far, in milliseconds.
double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Bytes of the heap in use, mapped blocks included.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

struct Window : BenchProgram
{
    std::unique_ptr<frmMain> window;

    Window(int n, bool realistic)
    {
        ctx.LocalEventsFile = dir.filePath("Events.xml");
        ctx.LocalEvents->SetDBFilename(ctx.LocalEventsFile);
        ctx.ExpiredEvents->LoadDB(dir.filePath("Expired.xml"));
        const OleDate today = OleDate::FromQDate(QDate::currentDate());
        if (realistic)
            RealisticEvents(today).AddTo(*ctx.LocalEvents, n);
        for (int i = 0; i < n && !realistic; ++i) {
            auto e = std::make_shared<clsEvent>();
            e->IDCode = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            e->setDesc(QStringLiteral("Event %1: call the garage about the service").arg((i * 7919) % n));
            e->setOwner(i % 10 == 0 ? "Alice" : "Bob");
            e->setLayer(int16_t(1 + i % 19));
            e->SharedEvent = i % 7 == 0;
            e->setDueDate(today.AddDays((i * 31) % 400));
            e->setDaysLeft((i * 31) % 400);
            ctx.LocalEvents->AllEvents.Add(e);
        }
        window = std::make_unique<frmMain>(ctx, nullptr);
        window->LayersToForm();
        window->resize(900, 600);
        window->show();
        // The first fill, as at start-up: what the list keeps, and the most it takes on the way.
        const double heapBefore = heapInUse();
        RestartResidentPeak();
        const double residentBefore = double(StatusKilobytes("VmRSS:")) * 1024;
        window->FillEvents(20);
        listBytes = heapInUse() - heapBefore;
        fillPeakBytes = double(StatusKilobytes("VmHWM:")) * 1024 - residentBefore;
    }
    double listBytes = 0;
    double fillPeakBytes = 0;
    ~Window() { window.reset(); }
};

void perEvent(benchmark::State& state)
{
    state.counters["per_event"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Refill(benchmark::State& state)
{
    Window w(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        w.window->FillEvents(20);
    perEvent(state);
    // Per event: the heap the filled list holds, and the resident memory its first fill rose by.
    state.counters["list_bytes"] = w.listBytes / double(state.range(0));
    state.counters["fill_peak_bytes"] = w.fillPeakBytes / double(state.range(0));
}

// Alternates a text column (Event) and a value column (Date), each click flipping the direction.
void BM_HeaderClick(benchmark::State& state)
{
    Window w(int(state.range(0)), state.range(1) != 0);
    int click = 0;
    std::array<double, 2> ms{}; // Event, Date
    std::array<int, 2> clicks{};
    for (auto _ : state) {
        const int kind = click++ % 2;
        QElapsedTimer t;
        t.start();
        w.window->ListEvents_ColumnClick(kind == 0 ? 5 : 3);
        w.window->ListEvents->Model().WaitForSort();
        ms[size_t(kind)] += double(t.nsecsElapsed()) / 1e6;
        ++clicks[size_t(kind)];
        QCoreApplication::processEvents();
    }
    // The click's handler (the sort); the rest is the view's layout and drawing. The number of
    // iterations varies: the clicks on each column are told apart too.
    state.counters["sort_ms"] = (ms[0] + ms[1]) / double(state.iterations());
    state.counters["event_sort_ms"] = ms[0] / std::max(clicks[0], 1);
    if (clicks[1] > 0)
        state.counters["date_sort_ms"] = ms[1] / clicks[1];
    perEvent(state);
}

// Clicks on the Event column again and again after a first, untimed click: each flips the
// direction of the rows that click sorted.
void BM_HeaderClickAgain(benchmark::State& state)
{
    Window w(int(state.range(0)), state.range(1) != 0);
    w.window->ListEvents_ColumnClick(5);
    w.window->ListEvents->Model().WaitForSort();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        w.window->ListEvents_ColumnClick(5);
        QCoreApplication::processEvents();
    }
    perEvent(state);
}

// A click on each text column in turn (Event, Layer, Owner, Type, Shared With, Day), each after an
// untimed click on the Date column so that every timed click sorts. `<column>_ms`: the click's
// handler (the sort); `<column>_view_ms`: the handler and the view's layout and drawing after it;
// `<column>_first_view_ms`: that of the first click on the column after the fill.
void BM_TextColumnClick(benchmark::State& state)
{
    struct Column
    {
        int number; // 1-based, as the header reports it
        const char* name;
    };
    constexpr std::array<Column, 6> columns{
        {{5, "event"}, {6, "layer"}, {7, "owner"}, {8, "type"}, {9, "shared_with"}, {2, "day"}}};
    Window w(int(state.range(0)), state.range(1) != 0);
    std::array<double, columns.size()> sortMs{}, viewMs{}, firstMs{};
    std::array<int, columns.size()> clicks{};
    size_t click = 0;
    for (auto _ : state) {
        const size_t at = click++ % columns.size();
        state.PauseTiming();
        w.window->ListEvents_ColumnClick(3);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        w.window->ListEvents_ColumnClick(columns[at].number);
        w.window->ListEvents->Model().WaitForSort();
        sortMs[at] += double(t.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        viewMs[at] += double(t.nsecsElapsed()) / 1e6;
        if (clicks[at]++ == 0)
            firstMs[at] = double(t.nsecsElapsed()) / 1e6;
    }
    for (size_t at = 0; at < columns.size(); ++at) {
        if (clicks[at] == 0)
            continue;
        state.counters[std::string(columns[at].name) + "_ms"] = sortMs[at] / clicks[at];
        state.counters[std::string(columns[at].name) + "_view_ms"] = viewMs[at] / clicks[at];
        state.counters[std::string(columns[at].name) + "_first_view_ms"] = firstMs[at];
    }
    perEvent(state);
}

// The first click on the Event column after a refill made while the list was sorted by date.
// The second argument: 1 a moment after the refill, once the descriptions' ranks worked out after
// it are ready (as when the user looks at the list before clicking); 0 at once, before they are.
// `event_ms`: the click's handler; `event_window_cpu_ms`: the window thread's processor time in it;
// `event_sorted_ms`: until the rows show the new order; `event_view_ms`: with the view's layout and drawing;
// `ranks_ready_ms`: from the end of the refill until the ranks are ready; `event_cpu_ms`: the
// processor time of all threads during the click's handler. The first iteration's refill follows
// the window's first fill, with no ranks from before (`event_first_ms`, `event_first_view_ms`);
// each later one lists the texts of the one before again, whose click ranked them.
void BM_FirstEventClick(benchmark::State& state)
{
    Window w(int(state.range(0)), true);
    const bool ready = state.range(1) != 0;
    double sortMs = 0, viewMs = 0, readyMs = 0, cpuMs = 0, firstMs = -1, firstViewMs = -1, windowCpuMs = 0,
           sortedMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.window->ListEvents_ColumnClick(3);
        w.window->FillEvents(20);
        QElapsedTimer filled;
        filled.start();
        if (ready)
            w.window->ListEvents->Model().WaitForDescriptionRanks();
        readyMs += double(filled.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        const double cpuBefore = processMs();
        const double threadBefore = threadMs();
        w.window->ListEvents_ColumnClick(5);
        sortMs += double(t.nsecsElapsed()) / 1e6;
        cpuMs += processMs() - cpuBefore;
        windowCpuMs += threadMs() - threadBefore;
        if (firstMs < 0)
            firstMs = double(t.nsecsElapsed()) / 1e6;
        w.window->ListEvents->Model().WaitForSort();
        sortedMs += double(t.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        viewMs += double(t.nsecsElapsed()) / 1e6;
        if (firstViewMs < 0)
            firstViewMs = double(t.nsecsElapsed()) / 1e6;
    }
    state.counters["event_first_ms"] = firstMs;
    state.counters["event_first_view_ms"] = firstViewMs;
    state.counters["event_ms"] = sortMs / double(state.iterations());
    state.counters["event_cpu_ms"] = cpuMs / double(state.iterations());
    state.counters["event_window_cpu_ms"] = windowCpuMs / double(state.iterations());
    state.counters["event_sorted_ms"] = sortedMs / double(state.iterations());
    state.counters["event_view_ms"] = viewMs / double(state.iterations());
    if (ready)
        state.counters["ranks_ready_ms"] = readyMs / double(state.iterations());
    perEvent(state);
}

// The first double-click on a row after the events were loaded, until the event's dialog shows
// (`open_ms`). The second argument: 1 the store read from its file, as the program loads it; 0 its
// events added in memory one more each time, so that the click's look-up by ID indexes them all.
void BM_FirstEdit(benchmark::State& state)
{
    Window w(int(state.range(0)), true);
    const bool loaded = state.range(1) != 0;
    if (loaded)
        w.ctx.LocalEvents->SaveDB();
    double openMs = 0;
    int row = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (loaded)
            w.ctx.LocalEvents->LoadDB(w.ctx.LocalEventsFile);
        else
            w.ctx.LocalEvents->AllEvents.Add(
                RealisticEvents(OleDate::FromQDate(QDate::currentDate())).Next());
        w.window->ListEvents->SelectOnly(1 + (row++ * 7919) % w.window->ListEvents->Count());
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        // Comes once the dialog's own loop runs, with the dialog shown.
        QTimer::singleShot(0, [&] {
            openMs += double(t.nsecsElapsed()) / 1e6;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<frmEvent*>(top); dialog && dialog->isVisible())
                    dialog->cmdAbort->click();
        });
        w.window->ListEvents_dblClick();
    }
    state.counters["open_ms"] = openMs / double(state.iterations());
    perEvent(state);
}

// The first row from `from` on that the user may edit: not another user's shared event.
int OwnRow(const EventListView& list, int from)
{
    for (int row = from; row <= list.Count(); ++row)
        if (list.Text(row, EventListModel::TypeColumn) != QLatin1String("S"))
            return row;
    return from;
}

// "Save" in the dialog of an event edited in the middle of the list sorted by date, and a click on
// the Event column straight after the window answers, while the save still writes. `save_ms` /
// `save_cpu_ms`: from the click on "Save" until the window's event loop is free again, wall and the
// window thread's processor time; `save_all_cpu_ms`: the window thread's processor time from the click
// until the save is done and finished, the click on Event left out; `event_ms` / `event_cpu_ms`: the
// click on Event's handler; `event_view_ms`: with the view's layout and drawing after it.
void BM_SaveAfterEdit(benchmark::State& state)
{
    Window w(int(state.range(0)), true);
    w.ctx.LocalEvents->SaveDB();
    w.window->ListEvents->Model().WaitForDescriptionRanks();
    double saveMs = 0, saveCpuMs = 0, allCpuMs = 0, eventMs = 0, eventCpuMs = 0, eventViewMs = 0;
    int row = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.window->ListEvents_ColumnClick(3);
        w.window->ListEvents->SelectOnly(
            OwnRow(*w.window->ListEvents, 1 + (row++ * 7919) % w.window->ListEvents->Count()));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer t;
        double cpuAtSave = 0;
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<frmEvent*>(top); dialog && dialog->isVisible()) {
                    dialog->txtDesc->setPlainText(dialog->txtDesc->toPlainText() + QStringLiteral(" again"));
                    t.start();
                    cpuAtSave = threadMs();
                    dialog->cmdSave->click();
                }
        });
        w.window->ListEvents_dblClick();
        QCoreApplication::processEvents();
        if (!t.isValid()) {
            state.SkipWithError("the event's dialog did not open");
            break;
        }
        saveMs += double(t.nsecsElapsed()) / 1e6;
        const double cpuSaved = threadMs();
        saveCpuMs += cpuSaved - cpuAtSave;
        t.start();
        w.window->ListEvents_ColumnClick(5);
        eventMs += double(t.nsecsElapsed()) / 1e6;
        const double cpuClicked = threadMs();
        eventCpuMs += cpuClicked - cpuSaved;
        QCoreApplication::processEvents();
        eventViewMs += double(t.nsecsElapsed()) / 1e6;
        const double cpuShown = threadMs();
        // The save's finish comes through the event loop, which waits meanwhile.
        QEventLoop loop;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!w.ctx.Saving().Pending())
                loop.quit();
        });
        look.start(5);
        loop.exec();
        allCpuMs += threadMs() - cpuAtSave - (cpuShown - cpuSaved);
    }
    const double n = double(state.iterations());
    state.counters["save_ms"] = saveMs / n;
    state.counters["save_cpu_ms"] = saveCpuMs / n;
    state.counters["save_all_cpu_ms"] = allCpuMs / n;
    state.counters["event_ms"] = eventMs / n;
    state.counters["event_cpu_ms"] = eventCpuMs / n;
    state.counters["event_view_ms"] = eventViewMs / n;
    perEvent(state);
}

// The second argument: 1 the realistic events, 0 the earlier data.
BENCHMARK(BM_Refill)->ArgsProduct({{10000, 100000, 1000000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderClick)->ArgsProduct({{10000, 100000, 1000000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextColumnClick)
    ->ArgsProduct({{100000, 1000000}, {1}})
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstEventClick)
    ->ArgsProduct({{100000, 1000000}, {1, 0}})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstEdit)
    ->ArgsProduct({{100000, 1000000}, {1, 0}})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAfterEdit)->ArgsProduct({{100000, 1000000}})->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderClickAgain)->ArgsProduct({{100000, 1000000}, {1}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
