// Reading a version-1 database: opening a generated Jet 3 file of up to 32,767 events and reading
// every event with LoadAllEvents.
#include "JetFixture.h"
#include "converter/ConversionRun.h"
#include "converter/JetFile.h"
#include "converter/SqliteStore.h"
#include "converter/clsDB.h"
#include "platform/RecordingPrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <sys/resource.h>

namespace {

// One generated file per size, kept beside the benchmark: generating it costs more time and
// memory than reading it, so a second run measures the reading alone.
QString EventsFile(int n)
{
    static const QDir dir(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                          QStringLiteral("/converter_fixtures"));
    static std::map<int, QString> files;
    if (!files.count(n)) {
        dir.mkpath(QStringLiteral("."));
        const QString path = dir.filePath(QStringLiteral("events%1.mdb").arg(n));
        if (QFileInfo::exists(path))
            return files[n] = path;
        QList<QVariantMap> rows;
        for (int i = 0; i < n; ++i)
            rows.append(
                jetfixture::EventRow(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), 1 + i % 6,
                                     QStringLiteral("Event %1: call the garage about the service").arg(i)));
        files[n] = dir.filePath(QStringLiteral("events%1.mdb").arg(n));
        jetfixture::Write(files[n], jetfixture::FullDatabase(rows));
    }
    return files[n];
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_LoadAllEvents(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString path = EventsFile(n);
    for (auto _ : state) {
        dao::DBEngine engine; // a fresh engine reads the file again
        clsDB db(engine);
        db.SetDbName(path);
        auto events = db.LoadAllEvents();
        if (events.Count() != n)
            state.SkipWithError("wrong number of events");
        benchmark::DoNotOptimize(events);
    }
    state.counters["events"] = n;
    state.counters["per_event"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_LoadAllEvents)->Arg(4096)->Arg(16384)->Arg(32767)->Arg(100000)->Unit(benchmark::kMillisecond);

// The Jet reading alone, in this process, for its share of time and memory.
void BM_ImportInProcess(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString path = EventsFile(n);
    for (auto _ : state) {
        dao::Store store(path);
        dao::jet::Import(path, store);
    }
    state.counters["per_event"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ImportInProcess)->Arg(32767)->Unit(benchmark::kMillisecond);

// A whole run, "Go" to the closing message: options, events.mdb into Events.dat, an empty
// shared.mdb.
void BM_ConvertEvents(benchmark::State& state)
{
    const int n = int(state.range(0));
    QTemporaryDir folder;
    QFile::copy(EventsFile(n), folder.filePath(QStringLiteral("events.mdb")));
    QFile::copy(EventsFile(1), folder.filePath(QStringLiteral("shared.mdb")));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    RecordingPrompter prompter;
    Prompter::SetInstance(&prompter);
    for (auto _ : state)
        ConversionRun(folder.path(), folder.path()).Go(); // each run reads the files afresh
    Prompter::SetInstance(nullptr);
    QDir::setCurrent(previous);
    if (QFileInfo(folder.filePath(QStringLiteral("Events.dat"))).size() != qint64(n) * 498)
        state.SkipWithError(qPrintable(prompter.MessageTexts().value(0)));
    state.counters["per_event"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ConvertEvents)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the engine waits for its reading child in an event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
