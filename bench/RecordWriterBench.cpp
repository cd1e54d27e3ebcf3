// The converter's record writer alone: N version-1 events in IDCode order into a new "Events.dat",
// one SaveRecord each, as the conversion run writes them.
#include "converter/clsDB2.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

std::vector<clsEventProperties> Events(int n)
{
    std::vector<clsEventProperties> events(n);
    for (int i = 0; i < n; ++i) {
        // IDs are zero-padded to six digits, so event 42 gets "000042" and the vector stays in ID
        // order; due dates cycle through 365 days from 46000 (event 400 gets 46035), and layers
        // cycle from 1 to 19.
        events[i].setIDCode(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
        events[i].setDesc(QStringLiteral("Event number %1 with a description of usual length").arg(i));
        events[i].setOwner(QStringLiteral("alice"));
        events[i].setDueDate(OleDate(46000.0 + i % 365));
        events[i].setLayer(int16_t(i % 19 + 1));
    }
    return events;
}

void BM_WriteEventFile(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<clsEventProperties> events = Events(n);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Events.dat"));
    // Each iteration makes a fresh writer on the same path and calls WipeAllRecords before the
    // saves, so every iteration repeats the same full write.
    for (auto _ : state) {
        clsDB2 writer;
        writer.SetDbName(path);
        writer.WipeAllRecords();
        for (clsEventProperties& e : events)
            writer.SaveRecord(e);
    }
    // Rate times inverted gives time per event: 40,000 events written in 80 ms show 2 µs.
    state.counters["per_event"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteEventFile)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
