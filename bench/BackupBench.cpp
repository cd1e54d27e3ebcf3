// The automatic backup's archive of a changed event file of realistic events, as the thread that
// writes it works: deflated whole by the archiver after the file's checksum is read (as the build
// before the pieces did), and deflated in pieces after a hundred events were edited since the last
// archive, whose unchanged pieces it copies. Each figure is that thread's processor time; the start
// it adds to is startup_bench's `cpu_ms`.
#include "EventEdits.h"
#include "RealisticEvents.h"
#include "platform/ArchiveEntries.h"
#include "platform/LibzipArchiver.h"
#include "platform/StitchedDeflate.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kRecordEnd = "</EVENT>";

double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

qint64 sizeOf(int fd)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
}

// One folder per number of events, its event file written once.
struct Folder
{
    QTemporaryDir dir;
    QString events;
    explicit Folder(int n) : events(dir.filePath("Events.xml"))
    {
        RealisticEvents::WriteFile(events, n, OleDate::FromQDate(QDate::currentDate()));
    }
};

Folder& folderFor(int n)
{
    static QMap<int, std::shared_ptr<Folder>> folders;
    if (!folders.contains(n))
        folders.insert(n, std::make_shared<Folder>(n));
    return *folders[n];
}

// The file archived by the archiver, with its deflated pieces when there are any.
qint32 archive(const QString& zip, const QString& path, int fd, const StitchedDeflate::Prepared* pieces)
{
    Archiver::OpenedFile file{QFile::encodeName(path), fd, sizeOf(fd)};
    if (pieces) {
        file.deflatedFd = pieces->fd;
        file.deflatedSize = pieces->entry.deflatedSize;
        file.crc = pieces->entry.crc;
    }
    QFile::remove(zip);
    QByteArray messages;
    return LibzipArchiver().ZpArchiveOpened(QFile::encodeName(zip), {file}, 3, messages);
}

void BM_ArchiveWhole(benchmark::State& state)
{
    Folder& folder = folderFor(int(state.range(0)));
    const QString zip = folder.dir.filePath("Whole.zip");
    for (auto _ : state) {
        EditEvents(folder.events, 100);
        const int fd = ::open(QFile::encodeName(folder.events).constData(), O_RDONLY | O_CLOEXEC);
        const double start = threadMs();
        benchmark::DoNotOptimize(ArchiveEntries::Checksum(fd, sizeOf(fd)));
        if (archive(zip, folder.events, fd, nullptr) != Archiver::Ok)
            state.SkipWithError("not archived");
        state.SetIterationTime((threadMs() - start) / 1e3);
        ::close(fd);
    }
    state.counters["archive_MB"] = double(QFile(zip).size()) / 1e6;
}

// range(1): 1 with a hundred events edited since the last archive, 0 with none (the scan alone,
// which is all an unchanged file costs), -1 without a last archive (every piece deflated).
void BM_ArchiveInPieces(benchmark::State& state)
{
    Folder& folder = folderFor(int(state.range(0)));
    const int edits = int(state.range(1));
    QString last = folder.dir.filePath("Last.zip");
    QString next = folder.dir.filePath("Next.zip");
    std::optional<StitchedDeflate::Entry> earlier;
    qint64 reused = 0;
    qint64 size = 0;
    if (edits >= 0) { // the last archive, made by the start before
        const int fd = ::open(QFile::encodeName(folder.events).constData(), O_RDONLY | O_CLOEXEC);
        const std::optional<StitchedDeflate::Scan> scan =
            StitchedDeflate::ScanFile(fd, sizeOf(fd), kRecordEnd, nullptr);
        std::optional<StitchedDeflate::Prepared> made;
        if (scan)
            made = StitchedDeflate::Prepare(fd, *scan, "Events.xml", 3, folder.dir.path(), nullptr, {});
        if (made && archive(last, folder.events, fd, &*made) == Archiver::Ok)
            earlier = made->entry;
        ::close(fd);
    }
    for (auto _ : state) {
        if (edits > 0)
            EditEvents(folder.events, 100);
        const int fd = ::open(QFile::encodeName(folder.events).constData(), O_RDONLY | O_CLOEXEC);
        size = sizeOf(fd);
        const StitchedDeflate::Entry* from = edits >= 0 && earlier ? &*earlier : nullptr;
        const double start = threadMs();
        const std::optional<StitchedDeflate::Scan> scan =
            StitchedDeflate::ScanFile(fd, size, kRecordEnd, from);
        std::optional<StitchedDeflate::Prepared> made;
        if (scan && edits != 0)
            made = StitchedDeflate::Prepare(fd, *scan, "Events.xml", 3, folder.dir.path(), from, last);
        if (made && archive(next, folder.events, fd, &*made) != Archiver::Ok)
            state.SkipWithError("not archived");
        state.SetIterationTime((threadMs() - start) / 1e3);
        ::close(fd);
        if (!scan || (!made && edits != 0))
            state.SkipWithError("not scanned or deflated");
        if (made) {
            reused = made->reused;
            earlier = made->entry;
            std::swap(last, next);
        }
    }
    state.counters["reused_share"] = size > 0 ? double(reused) / double(size) : 0;
    state.counters["archive_MB"] = double(QFile(last).size()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const int n : {100000, 1000000}) {
        const int iterations = n > 100000 ? 3 : 6;
        benchmark::RegisterBenchmark("BM_ArchiveWhole", BM_ArchiveWhole)
            ->Arg(n)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        for (const int edits : {-1, 1, 0})
            benchmark::RegisterBenchmark("BM_ArchiveInPieces", BM_ArchiveInPieces)
                ->Args({n, edits})
                ->Iterations(iterations)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
