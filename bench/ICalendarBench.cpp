// iCalendar export and import of 100,000 events, and the memory each takes beside its file.
#include "BenchProgram.h"
#include "ProcessMemory.h"
#include "RealisticEvents.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "ical/ICalendarExport.h"
#include "ical/ICalendarFiles.h"
#include "ical/ICalendarImport.h"
#include "runtime/Clock.h"

#include <QFile>
#include <QProcess>
#include <QTimeZone>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>

namespace {

const OleDate kToday = OleDate::DateSerial(2026, 12, 15);

std::vector<const clsEvent*> Events(clsDbXml& store, int n)
{
    RealisticEvents(kToday).AddTo(store, n);
    std::vector<const clsEvent*> events;
    for (const auto& e : store.AllEvents)
        events.push_back(e.get());
    return events;
}

ICalendarImport::Surroundings Surroundings()
{
    ICalendarImport::Surroundings s;
    s.Now = kToday;
    s.Owner = QStringLiteral("Bob");
    return s;
}

long PeakKilobytes()
{
    return StatusKilobytes("VmHWM:");
}

// The resident memory now, with the heap's free memory given back, and the peak started afresh
// from it, so that the next peak is what the work after this adds.
long RestartPeak()
{
    malloc_trim(0);
    RestartResidentPeak();
    return StatusKilobytes("VmRSS:");
}

// The export's peak memory beside the events it writes, against the file it makes.
void BM_Export(benchmark::State& state)
{
    BenchProgram program;
    const std::vector<const clsEvent*> events = Events(*program.ctx.LocalEvents, int(state.range(0)));
    ICalendarExport::Result written;
    long added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        written = {};
        const long before = RestartPeak();
        state.ResumeTiming();
        written = ICalendarExport::Write(events, program.ctx.CategoryTable.get());
        state.PauseTiming();
        added = std::max(added, PeakKilobytes() - before);
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(written.Text.size()) / (1 << 20);
    state.counters["peak_MB"] = double(added) / 1024;
    state.counters["peak_x_file"] = double(added) * 1024 / double(written.Text.size());
    state.counters["inexact"] = double(written.Inexact.size());
}

void BM_Import(benchmark::State& state)
{
    BenchProgram program;
    const QByteArray text =
        ICalendarExport::Write(Events(*program.ctx.LocalEvents, int(state.range(0))), nullptr).Text;
    ICalendarImport::Counts count;
    for (auto _ : state)
        count = ICalendarImport::Read(text, Surroundings()).Count;
    state.counters["events"] = count.Read;
    state.counters["next_only"] = count.NextOnly;
    state.counters["present"] = count.Present;
    state.counters["past"] = count.Past;
}

// The fields of an event that its export and import carry, as one line to compare.
QString Fields(const clsEvent& e)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11|%12|%13|%14|%15|%16")
        .arg(e.Desc())
        .arg(e.DueDate().DayNumber())
        .arg(e.AlarmSet() ? e.DueTime().MinuteOfDay() : -1)
        .arg(e.AlarmSet())
        .arg(e.AlarmSet() ? e.AlarmTime().MinuteOfDay() : -1)
        .arg(e.MinutesWarning())
        .arg(e.DaysWarning())
        .arg(e.Recurring())
        .arg(e.RecurrenceType())
        .arg(e.WeekDays())
        .arg(e.DayOfMonth())
        .arg(e.MonthNumber())
        .arg(e.Daynumber())
        .arg(e.DayOfWeek())
        .arg(e.StartDate().DayNumber())
        .arg(e.Period());
}

// The program's export of n events imported into an empty store: every event comes back with
// every field it had; `differing` counts those that do not, `left_out` those not read.
void BM_RoundTrip(benchmark::State& state)
{
    BenchProgram program;
    const std::vector<const clsEvent*> events = Events(*program.ctx.LocalEvents, int(state.range(0)));
    const QByteArray text = ICalendarExport::Write(events, nullptr).Text;
    ICalendarImport::Result read;
    for (auto _ : state)
        read = ICalendarImport::Read(text, Surroundings());
    int differing = 0;
    for (size_t i = 0; i < std::min(events.size(), read.Events.size()); ++i)
        differing += Fields(*events[i]) != Fields(*read.Events[i]) ? 1 : 0;
    state.counters["events"] = double(read.Events.size());
    state.counters["left_out"] = double(events.size() - read.Events.size());
    state.counters["differing"] = differing;
    state.counters["next_only"] = read.Count.NextOnly;
    state.counters["midnight"] = double(read.Count.MidnightNames.size());
    state.counters["file_MB"] = double(text.size()) / (1 << 20);
    if (differing != 0 || read.Events.size() != events.size()) {
        std::fprintf(stderr,
                     "round trip: %zu of %zu read, %d differing, %d present, %d past, %d unreadable\n",
                     read.Events.size(), events.size(), differing, read.Count.Present, read.Count.Past,
                     read.Count.Unreadable);
        state.SkipWithError("the round trip changed events");
    }
}

// An hourly rule with n EXDATEs on lines of their own, one for each hour from its start: the
// cost of looking each date up among them.
void BM_ImportExclusions(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QDateTime first(QDate(2026, 12, 10), QTime(0, 0), QTimeZone::utc());
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Bench//EN\r\nBEGIN:VEVENT\r\n"
                      "UID:meter\r\nSUMMARY:Meter\r\nDTSTART:20261210T000000Z\r\nRRULE:FREQ=HOURLY\r\n";
    for (int i = 0; i < n; ++i)
        text += "EXDATE:" + first.addSecs(qint64(i) * 3600).toString("yyyyMMddThhmmssZ").toUtf8() + "\r\n";
    text += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    ICalendarImport::Result read;
    for (auto _ : state)
        read = ICalendarImport::Read(text, Surroundings());
    state.counters["events"] = double(read.Events.size());
    state.counters["file_MB"] = double(text.size()) / (1 << 20);
}

// A calendar of `n` daily meetings in New York's zone, begun over the last year at times of day
// from 06:00 to 23:45, or round the clock with `night`; a time New York skips in spring is
// compared through libical's own steps, the rest from the zones' stretches.
QByteArray NewYorkDaily(int n, bool night)
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Bench//EN\r\n";
    const QDate first(2026, 1, 1);
    for (int i = 0; i < n; ++i) {
        const int quarter = night ? i % 96 : 24 + i % 72;
        const QDate day = first.addDays(i % 340);
        text += QStringLiteral("BEGIN:VEVENT\r\nUID:ny-%1\r\nSUMMARY:Meeting %1\r\n"
                               "DTSTART;TZID=America/New_York:%2T%3%4%5\r\nRRULE:FREQ=DAILY\r\n"
                               "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n"
                               "END:VEVENT\r\n")
                    .arg(i)
                    .arg(day.toString(QStringLiteral("yyyyMMdd")))
                    .arg(quarter / 4, 2, 10, QLatin1Char('0'))
                    .arg(quarter % 4 * 15, 2, 10, QLatin1Char('0'))
                    .arg(QStringLiteral("00"))
                    .toUtf8();
    }
    return text + "END:VCALENDAR\r\n";
}

// New York's daily meetings read in Berlin, whose clocks change on other days.
void BM_ImportZoned(benchmark::State& state)
{
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QByteArray text = NewYorkDaily(int(state.range(0)), state.range(1) != 0);
    ICalendarImport::Counts count;
    for (auto _ : state)
        count = ICalendarImport::Read(text, Surroundings()).Count;
    if (hadZone)
        qputenv("TZ", oldZone);
    else
        qunsetenv("TZ");
    tzset();
    state.counters["events"] = count.Read;
    state.counters["next_only"] = count.NextOnly;
    state.counters["other_times"] = double(count.OtherTimeNames.size());
}

// The whole command: reading the file, adding to an empty store with new IDs, saving.
void BM_ImportIntoStore(benchmark::State& state)
{
    BenchProgram program;
    const QString file = program.dir.filePath("in.ics");
    {
        clsDbXml source(program.ctx);
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(ICalendarExport::Write(Events(source, int(state.range(0))), nullptr).Text);
    }
    for (auto _ : state) {
        state.PauseTiming();
        program.ctx.CreateStores();
        program.ctx.LocalEvents->SetDBFilename(program.dir.filePath("Events.xml"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(ICalendarFiles::Import(program.ctx, file).Ok);
    }
}

// `ical_bench --export FILE N`: the export of N realistic events, to compare builds' files.
int ExportFile(const QString& file, int n)
{
    BenchProgram program;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    out.write(
        ICalendarExport::Write(Events(*program.ctx.LocalEvents, n), program.ctx.CategoryTable.get()).Text);
    return 0;
}

// `ical_bench --import-memory FILE`: the peak memory a fresh process adds while it reads the file
// and turns it into events, against the file's size.
int ImportMemory(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const long before = PeakKilobytes();
    const QByteArray text = in.readAll();
    const ICalendarImport::Result read = ICalendarImport::Read(text, Surroundings());
    const long added = PeakKilobytes() - before;
    std::printf("%zu events, file %.1f MB, peak added %.1f MB, %.2f times the file\n", read.Events.size(),
                double(text.size()) / (1 << 20), double(added) / 1024,
                double(added) * 1024 / double(text.size()));
    return 0;
}

void BM_ImportMemory(benchmark::State& state)
{
    BenchProgram program;
    const QString file = program.dir.filePath("in.ics");
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(
            ICalendarExport::Write(Events(*program.ctx.LocalEvents, int(state.range(0))), nullptr).Text);
    }
    QByteArray report;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--import-memory", file});
        child.waitForFinished(-1);
        report = child.readAllStandardOutput();
    }
    std::fprintf(stderr, "import memory: %s", report.constData());
}

} // namespace

BENCHMARK(BM_Export)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RoundTrip)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportExclusions)
    ->Arg(15000)
    ->Arg(30000)
    ->Arg(45000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ImportZoned)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportIntoStore)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportMemory)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--export") == 0) {
        QCoreApplication app(argc, argv);
        return ExportFile(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--import-memory") == 0) {
        QCoreApplication app(argc, argv);
        return ImportMemory(QString::fromLocal8Bit(argv[2]));
    }
    return RunBenchmarks(argc, argv);
}
