// The task list read and sorted at scale: "tasklist.xml" of n tasks (20-60 characters, some
// accented, many sharing their first words) read from disk, taken apart and put in the locale's
// order, as the task window does when it opens.
#include "BenchProgram.h"
#include "shell/TaskList.h"

#include <QFile>
#include <QRandomGenerator>

namespace {

QStringList sampleTasks(qsizetype n)
{
    static const char16_t* const starts[] = {
        u"Call ", u"Buy ", u"Write to ", u"Pay ", u"\u00C9crire \u00E0 ", u"Ask ", u"Return ", u"Book "};
    static const char16_t* const words[] = {
        u"milk",     u"Anna",      u"caf\u00E9", u"the bank",          u"r\u00E9sum\u00E9",
        u"Zo\u00EB", u"insurance", u"garden",    u"\u00D6rebro office"};
    QRandomGenerator random(42);
    QStringList tasks;
    tasks.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        QString task = QString::fromUtf16(starts[random.bounded(8)]);
        while (task.size() < 20 + random.bounded(40))
            task += QString::fromUtf16(words[random.bounded(9)]) + u' ';
        tasks << task + QString::number(random.bounded(100000));
    }
    return tasks;
}

void perTask(benchmark::State& state, qsizetype n)
{
    state.counters["ns per task"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A program folder holding "tasklist.xml" of n tasks.
struct TaskFolder
{
    BenchProgram program;
    explicit TaskFolder(benchmark::State& state, qsizetype n)
    {
        QFile file(program.dir.filePath("tasklist.xml"));
        if (!file.open(QIODevice::WriteOnly) || file.write(TaskList::FileBytes(sampleTasks(n))) < 0)
            state.SkipWithError("cannot write the task file");
        state.counters["MB file"] = double(file.size()) / 1e6;
    }
};

// The whole opening: read, taken apart and sorted.
void BM_ReadAndSortTaskFile(benchmark::State& state)
{
    const qsizetype n = state.range(0);
    TaskFolder folder(state, n);
    for (auto _ : state) {
        const TaskList list(TaskFiles::Load(folder.program.dir.path()).tasks);
        if (list.Count() != n)
            state.SkipWithError("tasks lost");
    }
    perTask(state, n);
}
BENCHMARK(BM_ReadAndSortTaskFile)->Arg(100000)->Arg(5000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reading alone.
void BM_ReadTaskFile(benchmark::State& state)
{
    const qsizetype n = state.range(0);
    TaskFolder folder(state, n);
    for (auto _ : state)
        if (TaskFiles::Load(folder.program.dir.path()).tasks.size() != n)
            state.SkipWithError("tasks lost");
    perTask(state, n);
}
BENCHMARK(BM_ReadTaskFile)->Arg(100000)->Arg(5000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sort alone.
void BM_SortTasks(benchmark::State& state)
{
    const qsizetype n = state.range(0);
    const QStringList tasks = sampleTasks(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(TaskList(tasks).Count());
    perTask(state, n);
}
BENCHMARK(BM_SortTasks)->Arg(100000)->Arg(5000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
