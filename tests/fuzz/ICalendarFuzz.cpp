// An iCalendar file chosen for import, and the export of what it gave.
#include "FuzzSupport.h"
#include "events/clsEvent.h"
#include "ical/ICalendarExport.h"
#include "ical/ICalendarImport.h"
#include "runtime/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::StartInput();
    ICalendarImport::Surroundings s;
    s.Now = OleDate::FromQDateTime(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    s.Owner = QStringLiteral("Bob");
    s.DefaultWavFile = QStringLiteral("/program/alarm.wav");
    const ICalendarImport::Result read = ICalendarImport::Read(Fuzz::Bytes(data, size), s);
    std::vector<const clsEvent*> events;
    for (const auto& e : read.Events) {
        // Nothing in a file may make an event run a file or play one of the sender's.
        if (e->ExecFile || !e->Filename().isEmpty() ||
            (!e->WavFile().isEmpty() && e->WavFile() != s.DefaultWavFile))
            __builtin_trap();
        // What the editor could not hold never arrives.
        if (e->Desc().size() > ICalendarImport::kMaxDescLength || !Cp1252::Unstorable(e->Desc()).isEmpty() ||
            e->MinutesWarning() > ICalendarImport::kMaxMinutesWarning || e->MinutesWarning() < 0)
            __builtin_trap();
        events.push_back(e.get());
    }
    if (!read.Fault.isEmpty() && !read.Events.empty())
        __builtin_trap(); // nothing is added from a file that cannot be read as a whole
    ICalendarExport::Write(events, nullptr);
    return 0;
}
