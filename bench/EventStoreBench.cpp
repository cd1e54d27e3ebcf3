// Loading and saving event files, and one save of the local store with its shared export.
#include "BenchProgram.h"
#include "RealisticEvents.h"
#include "events/AppContext.h"
#include "events/PendingSave.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

struct Fixture : BenchProgram
{
    // A store file of n events of mixed rules with realistic texts.
    QString writeEvents(const QString& name, int n, const QString& owner, int shareEvery)
    {
        clsDbXml store(ctx);
        store.SetDBFilename(dir.filePath(name));
        for (int i = 0; i < n; ++i) {
            auto e = std::make_shared<clsEvent>();
            e->setDesc(
                QStringLiteral("Event %1: call the garage about the service, <ref> 50% paid\r\nSecond line")
                    .arg(i));
            e->setOwner(owner);
            e->setLayer(int16_t(shareEvery && i % shareEvery == 0 ? 0 : 1 + i % 19));
            e->setRecurring(i % 3 != 0);
            e->setRecurrenceType(i % 6);
            e->setPeriod(int16_t(1 + i % 4));
            e->setDayOfMonth(int16_t(1 + i % 28));
            e->setWeekDays(int16_t(2 << (i % 7)));
            e->setDueDate(OleDate::DateSerial(2026, 1 + i % 12, 1 + i % 28));
            e->setDueTime(OleDate::TimeSerial(i % 24, i % 60, 0));
            e->setEmail(QStringLiteral("someone%1@example.org").arg(i));
            // Numbered in order: drawing 100,000 random IDs would cost the set-up more than the test.
            e->IDCode = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            store.StoreRecord(e);
        }
        store.SaveDB();
        return dir.filePath(name);
    }
};

// Reports the time per event beside the total.
void perEvent(benchmark::State& state, int n)
{
    state.counters["per_event"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Load(benchmark::State& state)
{
    Fixture f;
    const int n = int(state.range(0));
    const QString file = f.writeEvents("Events.xml", n, "Bob", 0);
    for (auto _ : state) {
        clsDbXml store(f.ctx);
        store.LoadDB(file);
        benchmark::DoNotOptimize(store.RecordCount());
    }
    perEvent(state, n);
}

// The one load of a fresh process: `event_store_bench --first-load FILE` prints the events read
// and the nanoseconds taken.
int firstLoad(const QString& file)
{
    Fixture f;
    clsDbXml store(f.ctx);
    QElapsedTimer t;
    t.start();
    store.LoadDB(file);
    const qint64 ns = t.nsecsElapsed();
    std::printf("%ld %lld\n", long(store.RecordCount()), static_cast<long long>(ns));
    return 0;
}

// Runs a program once per iteration, timed by the figure it prints last on its line.
void runFresh(benchmark::State& state, const QString& program, const QStringList& args, int n)
{
    for (auto _ : state) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(600000);
        const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
        if (out.size() < 2 || out.front().toLong() != n) {
            state.SkipWithError("the program did not read every event");
            break;
        }
        state.SetIterationTime(out.back().toDouble() / 1e9);
    }
    perEvent(state, n);
}

// The first load in a fresh process beside a plain scan of the same file's tags in the same run;
// the second argument: 1 the realistic events, 0 the earlier data.
struct FreshFile
{
    Fixture f;
    QString file = f.dir.filePath("Events.xml");
    FreshFile(int n, bool realistic)
    {
        if (realistic)
            RealisticEvents::WriteFile(f.ctx, file, n, OleDate::FromQDate(QDate::currentDate()));
        else
            f.writeEvents("Events.xml", n, "Bob", 0);
    }
};

FreshFile& freshFile(const benchmark::State& state)
{
    static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<FreshFile>> files;
    auto& slot = files[{state.range(0), state.range(1)}];
    if (!slot)
        slot = std::make_unique<FreshFile>(int(state.range(0)), state.range(1) != 0);
    return *slot;
}

void BM_FirstLoadInFreshProcess(benchmark::State& state)
{
    runFresh(state, QCoreApplication::applicationFilePath(), {"--first-load", freshFile(state).file},
             int(state.range(0)));
}

void BM_TagScanInFreshProcess(benchmark::State& state)
{
    runFresh(state, QCoreApplication::applicationDirPath() + "/tag_scan", {freshFile(state).file},
             int(state.range(0)));
}

// Runs one piece of work per iteration on a store loaded with the benchmark's number of events.
template <typename Work> void onLoadedStore(benchmark::State& state, Work work)
{
    Fixture f;
    const int n = int(state.range(0));
    const QString file = f.writeEvents("Events.xml", n, "Bob", 0);
    clsDbXml store(f.ctx);
    store.LoadDB(file);
    for (auto _ : state)
        benchmark::DoNotOptimize(work(store));
    perEvent(state, n);
}

void BM_Save(benchmark::State& state)
{
    onLoadedStore(state, [](clsDbXml& store) { return store.SaveDB(); });
}

// Building the file's bytes alone, without the disk.
void BM_FileBytes(benchmark::State& state)
{
    onLoadedStore(state, [](clsDbXml& store) { return store.FileBytes(); });
}

// 10,000 local events (every tenth shared) saved with the export, three peers of 10,000 each.
void BM_SaveLocalWithSharedExport(benchmark::State& state)
{
    Fixture f;
    const QString local = f.writeEvents("Events.xml", 10000, "Bob", 10);
    QString list;
    for (const char* peer : {"ann", "cid", "dee"}) {
        f.writeEvents(QStringLiteral("Shared_%1.xml").arg(QLatin1String(peer)), 10000, QLatin1String(peer),
                      1);
        list += QLatin1String(peer) + QStringLiteral("\r\n");
    }
    QFile users(f.dir.filePath("ZovShared.ini"));
    users.open(QIODevice::WriteOnly);
    users.write(list.toLatin1());
    users.close();
    f.ctx.LocalEvents->LoadDB(local);
    // Argument 0: the same save without the export, the reference for the export's cost when the
    // user's shared events and the peers' files did not change.
    f.ctx.LocalEvents->IsEventsDB = state.range(0) != 0;
    // The save before, as at start-up the shared store was loaded: the timed saves find the
    // user's shared events and the peers' files as that save left them.
    f.ctx.LocalEvents->SaveDB();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.ctx.LocalEvents->SaveDB());
}

// The local store of n realistic events loaded, and saved once as the start-up saves.
clsDbXml& loadedAndSaved(Fixture& f, int n)
{
    const QString file = f.dir.filePath("Events.xml");
    RealisticEvents::WriteFile(f.ctx, file, n, OleDate::FromQDate(QDate::currentDate()));
    clsDbXml& local = *f.ctx.LocalEvents;
    local.IsEventsDB = true;
    local.LoadDB(file);
    local.SaveDB();
    return local;
}

// A save after an edit of n realistic events (one in twenty shared), with the shared export, as the
// program saves after an add, edit or delete; the start-up's save before it is not timed.
void BM_SaveAfterEdit(benchmark::State& state)
{
    const int n = int(state.range(0));
    Fixture f;
    clsDbXml& local = loadedAndSaved(f, n);
    int edit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const clsDbXml::EventPtr e = local.AllEvents.Item(1 + (edit++ * 7919) % n);
        e->setDesc(e->Desc() + QLatin1Char('.'));
        state.ResumeTiming();
        benchmark::DoNotOptimize(local.SaveDB());
    }
    perEvent(state, n);
}

// The same save as the editor and the list start it, in the background: the time until the window
// thread answers again (the call's return), the longest stretch its event loop was held while the
// save went on (`longest_hold_ms`: the finish, the user's shared file written and the shared store
// read again), and when the save was done (`done_ms`).
void BM_SaveAfterEditInBackground(benchmark::State& state)
{
    const int n = int(state.range(0));
    Fixture f;
    clsDbXml& local = loadedAndSaved(f, n);
    int edit = 0;
    double longestHold = 0;
    double done = 0;
    for (auto _ : state) {
        const clsDbXml::EventPtr e = local.AllEvents.Item(1 + (edit++ * 7919) % n);
        e->setDesc(e->Desc() + QLatin1Char('.'));
        QElapsedTimer t;
        t.start();
        local.SaveDBInBackground();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        while (f.ctx.Saving().Pending()) {
            QElapsedTimer hold;
            hold.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestHold = std::max(longestHold, double(hold.nsecsElapsed()) / 1e6);
        }
        done += double(t.nsecsElapsed()) / 1e6;
    }
    state.counters["longest_hold_ms"] = longestHold;
    state.counters["done_ms"] = done / double(state.iterations());
    perEvent(state, n);
}

BENCHMARK(BM_Load)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagScanInFreshProcess)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLoadInFreshProcess)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileBytes)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLocalWithSharedExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAfterEdit)->Arg(100000)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAfterEditInBackground)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--first-load") == 0) {
        QCoreApplication app(argc, argv);
        return firstLoad(QString::fromLocal8Bit(argv[2]));
    }
    // `--write FILE N`: the benchmarks' file of N events, to profile a load or scan by hand.
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        QCoreApplication app(argc, argv);
        Fixture f;
        return QFile::copy(f.writeEvents("Events.xml", std::atoi(argv[3]), "Bob", 0),
                           QString::fromLocal8Bit(argv[2]))
                   ? 0
                   : 1;
    }
    return RunBenchmarks(argc, argv);
}
