// The main window's event list: a refill from the stores and a click on a column header, with the
// window shown offscreen, at 10,000 to 1,000,000 events.
#include "BenchProgram.h"
#include "events/AppContext.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Window : BenchProgram
{
    std::unique_ptr<frmMain> window;

    explicit Window(int n)
    {
        ctx.LocalEventsFile = dir.filePath("Events.xml");
        ctx.LocalEvents->SetDBFilename(ctx.LocalEventsFile);
        ctx.ExpiredEvents->LoadDB(dir.filePath("Expired.xml"));
        const OleDate today = OleDate::FromQDate(QDate::currentDate());
        for (int i = 0; i < n; ++i) {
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
        window->FillEvents(20);
    }
    ~Window() { window.reset(); }
};

void perEvent(benchmark::State& state)
{
    state.counters["per_event"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Refill(benchmark::State& state)
{
    Window w(int(state.range(0)));
    for (auto _ : state)
        w.window->FillEvents(20);
    perEvent(state);
}

// Alternates a text column (Event) and a value column (Date), each click flipping the direction.
void BM_HeaderClick(benchmark::State& state)
{
    Window w(int(state.range(0)));
    int click = 0;
    for (auto _ : state) {
        w.window->ListEvents_ColumnClick(click++ % 2 == 0 ? 5 : 3);
        QCoreApplication::processEvents();
    }
    perEvent(state);
}

BENCHMARK(BM_Refill)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderClick)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
