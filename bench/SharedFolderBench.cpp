// Loading the shared store from a hostile shared folder: a user list of 20,000 names over 2,000
// files, the same list with no files at all (its two log lines a name), peer files of 200 MB
// (read) and 300 MB (over the size limit, skipped), and six peer files of 250 MB beside one of
// 10 GB.
#include "BenchProgram.h"
#include "ProcessMemory.h"
#include "events/AppContext.h"
#include "events/ShareCalls.h"
#include "events/ShareWorker.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Fixture : BenchProgram
{
    Fixture()
    {
        QDir(dir.path()).mkdir(QStringLiteral("shared"));
        settings.sSet("SharedDataPath", shared());
    }
    QString shared() const { return dir.filePath(QStringLiteral("shared")); }
    QString sharedFile(const QString& name) const { return shared() + QLatin1Char('/') + name; }
    void writeUserList(const QByteArray& list) const
    {
        QFile users(sharedFile(QStringLiteral("ZovShared.ini")));
        users.open(QIODevice::WriteOnly);
        users.write(list);
    }
    // A peer's file of n one-off events.
    void writePeer(const QString& peer, int n)
    {
        clsDbXml store(ctx);
        store.SetDBFilename(sharedFile(QStringLiteral("Shared_") + peer + QStringLiteral(".xml")));
        for (int i = 0; i < n; ++i) {
            auto e = std::make_shared<clsEvent>();
            e->setDesc(
                QStringLiteral("Event %1 of %2: the garage, <ref> 50% paid\r\nSecond line").arg(i).arg(peer));
            e->setOwner(peer);
            e->setDueDate(OleDate::DateSerial(2026, 1 + i % 12, 1 + i % 28));
            e->IDCode = QStringLiteral("%1").arg(i % 100000, 6, 10, QLatin1Char('0'));
            store.AllEvents.Add(e);
        }
        store.SaveDB();
    }
};

void peakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// 2,000 peers with a file of one event each, listed among 18,000 names without a file; every
// name is written in another case than its file, as a Windows share may give them.
void BM_LoadMultipleHostileUserList(benchmark::State& state)
{
    Fixture f;
    const int files = 2000;
    const int names = int(state.range(0));
    QByteArray list;
    for (int i = 0; i < names; ++i) {
        const QString peer = QStringLiteral("peer%1").arg(i);
        if (i % (names / files) == 0)
            f.writePeer(peer, 1);
        list += peer.toUpper().toLatin1() + "\r\n";
    }
    f.writeUserList(list);
    for (auto _ : state) {
        f.ctx.SharedEvents->LoadMultiple(f.sharedFile(QStringLiteral("ZovShared.ini")));
        benchmark::DoNotOptimize(f.ctx.SharedEvents->RecordCount());
    }
    state.counters["events"] = double(f.ctx.SharedEvents->RecordCount());
    state.counters["per_name"] = benchmark::Counter(
        double(names), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A list of names none of which has a file: the load is its log lines, two a name, and the
// program's event loop running once after them.
void BM_UserListWithoutFiles(benchmark::State& state)
{
    Fixture f;
    const int names = int(state.range(0));
    QByteArray list;
    for (int i = 0; i < names; ++i)
        list += QStringLiteral("user%1\r\n").arg(i).toLatin1();
    f.writeUserList(list);
    for (auto _ : state) {
        f.ctx.SharedEvents->LoadMultiple(f.sharedFile(QStringLiteral("ZovShared.ini")));
        QCoreApplication::processEvents();
    }
    QFile log(f.log.CurrentLogFilename());
    log.open(QIODevice::ReadOnly);
    state.counters["log_lines"] = double(log.readAll().count('\n')) / double(state.iterations());
    state.counters["per_name"] = benchmark::Counter(
        double(names), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One peer file of the given size in megabytes: 200 is read whole, 300 is over the default limit
// of 256 MB and skipped. Run each on its own (--benchmark_filter) for its peak memory.
void BM_LoadLargePeerFile(benchmark::State& state)
{
    Fixture f;
    const qint64 megabytes = state.range(0);
    // About 1,040 bytes an event: 200,000 events make some 208 MB.
    f.writePeer(QStringLiteral("ann"), megabytes >= 256 ? 1 : int(megabytes * 1000));
    if (megabytes >= 256) {
        QFile big(f.sharedFile(QStringLiteral("Shared_ann.xml")));
        big.open(QIODevice::ReadWrite);
        big.resize(megabytes * 1024 * 1024);
    }
    f.writeUserList("ann\r\n");
    for (auto _ : state) {
        f.ctx.SharedEvents->LoadMultiple(f.sharedFile(QStringLiteral("ZovShared.ini")));
        benchmark::DoNotOptimize(f.ctx.SharedEvents->RecordCount());
    }
    state.counters["events"] = double(f.ctx.SharedEvents->RecordCount());
    state.counters["file_MB"] =
        double(QFileInfo(f.sharedFile(QStringLiteral("Shared_ann.xml"))).size()) / 1048576.0;
    peakMemory(state);
}

// Six peers' files of 250 MB each, within the limit of one file, and one of 10 GB over it, all
// sparse (zeros around the file of one event, no disk used; argument 0) or the six full of events
// (argument 1), loaded as the program loads them: the program's peak memory during the load
// (`peak_rss_MB`), the window thread's longest hold (`longest_hold_ms`: the call, then each turn of
// its event loop until a late answer is taken in) and the events kept.
void BM_LoadSixLargePeerFiles(benchmark::State& state)
{
    Fixture f;
    const bool full = state.range(0) != 0;
    constexpr qint64 kFileBytes = qint64(250) << 20;
    // About 1,040 bytes an event.
    f.writePeer(QStringLiteral("peer0"), full ? 240000 : 1);
    const QString first = f.sharedFile(QStringLiteral("Shared_peer0.xml"));
    QByteArray list = "peer0\r\n";
    if (!full) {
        QFile file(first);
        file.open(QIODevice::ReadWrite);
        const QByteArray bytes = file.readAll();
        file.resize(kFileBytes);
        file.seek(kFileBytes / 2);
        file.write(bytes);
    }
    for (int p = 1; p < 6; ++p) {
        const QString peer = QStringLiteral("peer%1").arg(p);
        QFile::copy(first, f.sharedFile(QStringLiteral("Shared_") + peer + QStringLiteral(".xml")));
        list += peer.toLatin1() + "\r\n";
    }
    QFile huge(f.sharedFile(QStringLiteral("Shared_huge.xml")));
    huge.open(QIODevice::WriteOnly);
    huge.resize(qint64(10) << 30);
    huge.close();
    f.writeUserList(list + "huge\r\n");
    ::sync();
    double longestHold = 0;
    long peak = 0;
    for (auto _ : state) {
        RestartResidentPeak();
        QElapsedTimer call;
        call.start();
        f.ctx.SharedEvents->LoadMultiple(f.sharedFile(QStringLiteral("ZovShared.ini")));
        longestHold = std::max(longestHold, double(call.nsecsElapsed()) / 1e6);
        do {
            QElapsedTimer hold;
            hold.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestHold = std::max(longestHold, double(hold.nsecsElapsed()) / 1e6);
        } while (f.ctx.ShareIO().Busy());
        QElapsedTimer hold;
        hold.start();
        QCoreApplication::processEvents();
        longestHold = std::max(longestHold, double(hold.nsecsElapsed()) / 1e6);
        peak = std::max(peak, StatusKilobytes("VmHWM:"));
    }
    state.counters["events"] = double(f.ctx.SharedEvents->RecordCount());
    state.counters["longest_hold_ms"] = longestHold;
    state.counters["peak_rss_MB"] = double(peak) / 1024.0;
}

BENCHMARK(BM_LoadMultipleHostileUserList)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UserListWithoutFiles)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargePeerFile)->Arg(200)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadSixLargePeerFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    // The shared folder's calls go through the helper process, as in the program.
    ShareCalls::UseHelper(QStringLiteral(ZOV_SHARE_HELPER), {});
    return RunBenchmarks(argc, argv);
}
