// Start-up of the real program to its main window, offscreen, with 10,000 to 1,000,000 events, with
// and without the automatic backup: on the realistic events (a real day's share due and warned) and
// on the earlier data where few are due. Each timed start is a user's second or later, finding the
// shared file a start before it wrote, but for the "first" ones, which find none. The "backup/again"
// starts find the automatic backup of the same events made by the start before, the "backup/edited"
// ones that backup of the events before a user's edits since. Prints each stage
// of the start-up, the time per event and the peak memory, also that of the untimed first start.
// `--ten-million` adds starts on 10,000,000 events.
#include "ProcessMemory.h"
#include "RealisticEvents.h"
#include "events/AppContext.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cctype>
#include <csignal>
#include <memory>
#include <string_view>
#include <vector>

namespace {

void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& e : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (e.isDir())
            copyFolder(e.filePath(), to + "/" + e.fileName());
        else
            QFile::copy(e.filePath(), to + "/" + e.fileName());
    }
}

// The earlier data: n events of mixed rules due from today up to 300 days ahead, warned 0 to 9 days
// before: about one in 300 is due today and one in 55 within its warning days.
void writeFewDueEvents(const QString& file, int n)
{
    const OleDate today = OleDate::FromQDate(QDate::currentDate());
    RealisticEvents::WriteFile(file, [&](clsDbXml& store) {
        for (int i = 0; i < n; ++i) {
            auto e = std::make_shared<clsEvent>();
            e->IDCode = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            e->setDesc(QStringLiteral("Event %1: call the garage about the service").arg(i));
            e->setOwner("Bob");
            e->setLayer(int16_t(1 + i % 19));
            e->setRecurring(i % 2 == 0);
            e->setRecurrenceType(i % 6);
            e->setPeriod(2);
            e->setDayOfMonth(int16_t(1 + i % 28));
            e->setWeekDays(int16_t(2 << (i % 7)));
            e->setDueDate(today.AddDays(i % 300));
            e->setDaysWarning(int16_t(i % 10));
            e->setDaysLeft(i % 300);
            store.AllEvents.Add(e);
        }
    });
}

// The start-up's log lines that end the stages this benchmark reports, in their order.
const char* const kStages[][2] = {
    {"load", "Expired events loaded"},   {"backup", "Loading main form"},
    {"form", "Displaying Reminders"},    {"reminders", "Filling events"},
    {"fill", "Selecting current event"}, {"select", "Setting main window width and height"},
};

// How long a start may take before it counts as failed: minutes for ten million events.
qint64 patienceMs(int events)
{
    return std::max<qint64>(180000, events / 16);
}

// Reads the lines a running program appends to its log.
class LogTail
{
public:
    explicit LogTail(const QString& path) : file_(path) {}
    // Lines added since the last call.
    QList<QByteArray> newLines()
    {
        QList<QByteArray> lines;
        if (!file_.isOpen() && !file_.open(QIODevice::ReadOnly))
            return lines;
        pending_ += file_.readAll();
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            lines << pending_.left(end);
            pending_.remove(0, end + 1);
        }
        return lines;
    }

private:
    QFile file_;
    QByteArray pending_;
};

// The program started in a folder, offscreen with a runtime folder of its own, its log read as
// it grows and the time counted from its start.
struct RunningProgram
{
    QTemporaryDir runtime;
    QProcess process;
    LogTail log;
    QElapsedTimer clock;

    explicit RunningProgram(const QDir& dir) : log(dir.filePath("log.txt"))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        clock.start();
        process.start(dir.filePath("Zov2"), {});
    }
    void stop()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(60000);
    }
};

// The user's settings: Bob, with or without the automatic backup.
void writeSettings(const QDir& dir, bool backup)
{
    QFile ini(dir.filePath("Zov.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(backup ? "OWNER,Bob\r\nNOAUTOBACKUPS,False\r\n" : "OWNER,Bob\r\nNOAUTOBACKUPS,True\r\n");
}

// One program folder per number of events, its event file written once. Each start reads the
// file the start before it saved, as a user's second start does: a start saves the same bytes it
// read, so the starts stay alike, and no copy of the file per start fills the page cache and the
// disk beside the program (20 GB more at ten million events). The file as written is kept apart
// only where it is small, for a start that finds no file after one that failed.
struct ProgramFolder
{
    QTemporaryDir dir;
    QString master;
    int events;
    double firstPeakMB = 0; // the untimed first start's, which writes the shared file
    ProgramFolder(int n, bool realistic) : events(n)
    {
        // ZOV2_BIN_DIR in the environment times another build's programs on the same data.
        copyFolder(qEnvironmentVariable("ZOV2_BIN_DIR", QStringLiteral(ZOV2_BIN_DIR)), dir.path());
        constexpr int kKeptApartUpTo = 1000000;
        master = dir.filePath(n <= kKeptApartUpTo ? "Events.master" : "Events.xml");
        if (realistic)
            RealisticEvents::WriteFile(master, n, OleDate::FromQDate(QDate::currentDate()));
        else
            writeFewDueEvents(master, n);
        firstStart();
    }

    // The event file as the start before saved it, or as written where there is none.
    void restoreEvents() const
    {
        const QString events = QDir(dir.path()).filePath("Events.xml");
        if (!QFile::exists(events))
            QFile::copy(master, events);
    }

    // Every start but a user's first finds the shared file that the start before it wrote: one
    // start, not timed, writes it, so that every timed start is alike.
    void firstStart()
    {
        const QDir folder(dir.path());
        QFile::remove(folder.filePath("log.txt"));
        restoreEvents();
        writeSettings(folder, false);
        RunningProgram program(folder);
        for (bool shown = false; !shown && program.clock.elapsed() < patienceMs(events);
             QThread::usleep(1000))
            for (const QByteArray& line : program.log.newLines())
                shown = shown || line.contains("Setting main window width and height");
        QThread::msleep(300);
        firstPeakMB = double(StatusKilobytes("VmHWM:", program.process.processId())) / 1024.0;
        program.stop();
    }
};

// One start with the backup on, not timed, to its archive: the "again" starts find it.
void backUpOnce(ProgramFolder& folder)
{
    const QDir dir(folder.dir.path());
    // The files as every timed start finds them, so that the list of files backed up is the same.
    for (const char* name : {"log.txt", "Expired.xml"})
        QFile::remove(dir.filePath(name));
    folder.restoreEvents();
    RunningProgram program(dir);
    for (bool written = false; !written && program.clock.elapsed() < patienceMs(folder.events);
         QThread::usleep(1000))
        for (const QByteArray& line : program.log.newLines())
            written = written || line.contains("Backup to ");
    program.stop();
}

// A user's edits between two starts: `count` events spread over the file get the next letter at the
// start of their description, in place, so that the file keeps its size and each round differs
// from the one before.
void editEvents(const QString& path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    const qint64 size = file.size();
    for (int k = 0; k < count; ++k) {
        const qint64 from = size / count * k + size / (2 * count);
        file.seek(from);
        const QByteArray ahead = file.read(8192);
        const qsizetype tag = ahead.indexOf("<Desc>");
        const char c = tag >= 0 && tag + 6 < ahead.size() ? ahead[tag + 6] : '%';
        if (!std::isalpha(uchar(c)))
            continue;
        const char base = std::isupper(uchar(c)) ? 'A' : 'a';
        file.seek(from + tag + 6);
        file.putChar(char(base + (c - base + 1) % 26));
    }
}

ProgramFolder& folderFor(int n, bool realistic)
{
    static QMap<QPair<int, bool>, std::shared_ptr<ProgramFolder>> folders;
    const QPair<int, bool> key(n, realistic);
    if (!folders.contains(key))
        folders.insert(key, std::make_shared<ProgramFolder>(n, realistic));
    return *folders[key];
}

void BM_StartUpToMainWindow(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool backup = state.range(1) != 0;
    // 2: the archives of the start before are kept, and the events are as it found them; 3: the
    // same, with a hundred events edited since.
    const bool again = state.range(1) >= 2;
    const bool edited = state.range(1) == 3;
    // A user's first start finds no shared file of their own: it writes one.
    const bool firstStart = state.range(3) != 0;
    ProgramFolder& folder = folderFor(n, state.range(2) != 0);
    const QDir dir(folder.dir.path());
    writeSettings(dir, backup);
    QDir(dir.filePath("Autobackups")).removeRecursively();
    if (again)
        backUpOnce(folder);
    QMap<QString, double> stageTotals;
    double peak = 0;
    double backupDone = 0;
    double saveDone = 0;
    double processorMs = 0;
    bool savedInBackground = false;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(dir.filePath("log.txt"));
        QFile::remove(dir.filePath("Expired.xml"));
        if (firstStart)
            QFile::remove(dir.filePath("Shared_Bob.xml"));
        if (!again)
            QDir(dir.filePath("Autobackups")).removeRecursively();
        folder.restoreEvents();
        if (edited)
            editEvents(dir.filePath("Events.xml"), 100);
        state.ResumeTiming();

        RunningProgram program(dir);
        const QElapsedTimer& t = program.clock;
        double backupAt = -1;
        // A build that saves in the background says so when the save starts and when it ends.
        bool saveStarted = false;
        double saveAt = -1;
        const auto seeBackup = [&](const QByteArray& line) {
            if (backupAt < 0 && line.contains("Backup to "))
                backupAt = double(t.nsecsElapsed()) / 1e6;
            saveStarted = saveStarted || line.contains("Saving in the background: ");
            if (saveAt < 0 && line.contains("Background save of "))
                saveAt = double(t.nsecsElapsed()) / 1e6;
        };
        size_t stage = 0;
        double stageStart = 0;
        while (stage < std::size(kStages) && t.elapsed() < patienceMs(n)) {
            for (const QByteArray& line : program.log.newLines()) {
                seeBackup(line);
                if (stage < std::size(kStages) && line.contains(kStages[stage][1])) {
                    const double now = double(t.nsecsElapsed()) / 1e6;
                    stageTotals[kStages[stage][0]] += now - stageStart;
                    stageStart = now;
                    ++stage;
                }
            }
            QThread::usleep(200);
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (stage < std::size(kStages))
            state.SkipWithError("the main window did not appear");
        // The automatic backup writes its archive beside the start-up: when it was done.
        for (; backup && backupAt < 0 && t.elapsed() < patienceMs(n); QThread::usleep(200))
            for (const QByteArray& line : program.log.newLines())
                seeBackup(line);
        backupDone += std::max(0.0, backupAt);
        // The start-up's save, written while the window came up, is done before the program stops.
        for (; saveStarted && saveAt < 0 && t.elapsed() < 180000; QThread::usleep(200))
            for (const QByteArray& line : program.log.newLines())
                seeBackup(line);
        savedInBackground = savedInBackground || saveStarted;
        saveDone += std::max(0.0, saveAt);
        // The window is shown right after its size is set; its memory is in by then.
        QThread::msleep(300);
        peak = std::max(peak, double(StatusKilobytes("VmHWM:", program.process.processId())) / 1024.0);
        processorMs += ProcessorMs(program.process.processId());
        program.stop();
    }
    for (auto it = stageTotals.begin(); it != stageTotals.end(); ++it)
        state.counters[it.key().toStdString() + "_ms"] = it.value() / double(state.iterations());
    state.counters["peak_MB"] = peak;
    state.counters["first_peak_MB"] = folder.firstPeakMB;
    // All the program's threads until now: the window, the save and the backup when it is done.
    state.counters["cpu_ms"] = processorMs / double(state.iterations());
    if (backup)
        state.counters["backup_done_ms"] = backupDone / double(state.iterations());
    if (savedInBackground)
        state.counters["save_done_ms"] = saveDone / double(state.iterations());
    if (n > 0)
        state.counters["per_event"] = benchmark::Counter(
            double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

int main(int argc, char** argv)
{
    // Ten million events (a 10 GB file, minutes a start) only when asked for by this option.
    const auto tenMillion = std::find(argv + 1, argv + argc, std::string_view("--ten-million"));
    const bool withTenMillion = tenMillion != argv + argc;
    if (withTenMillion) {
        std::rotate(tenMillion, tenMillion + 1, argv + argc);
        --argc;
    }
    QCoreApplication app(argc, argv);
    // Fewer starts for the larger files: one start of a million events takes seconds.
    struct Size
    {
        int events;
        int iterations;
    };
    std::vector<Size> sizes = {{0, 5}, {10000, 5}, {100000, 3}, {1000000, 1}};
    if (withTenMillion)
        sizes.push_back({10000000, 1});
    for (const int first : {0, 1})
        for (const int realistic : {1, 0})
            for (const int backup : {0, 1, 2, 3})
                for (const auto& s : sizes) {
                    if ((first || backup >= 2) && !realistic)
                        continue;
                    if (first && backup == 3)
                        continue;
                    const std::string name = std::string("BM_StartUpToMainWindow") + (first ? "/first" : "") +
                                             (realistic ? "" : "/fewdue") + (backup ? "/backup" : "") +
                                             (backup == 2 ? "/again" : "") + (backup == 3 ? "/edited" : "");
                    benchmark::RegisterBenchmark(name.c_str(), BM_StartUpToMainWindow)
                        ->Args({s.events, backup, realistic, first})
                        ->Iterations(s.iterations)
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond);
                }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
