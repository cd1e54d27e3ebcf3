#include "ICalendarLocal.h"

#include "runtime/OleDate.h"

#include <QDateTime>

namespace ICalendarImport {

namespace {

// Local time's offsets while a large file is read; else none.
thread_local const ICalendarShifts::LocalOffsets* tLocalOffsets = nullptr;

// The local day and minute of a UTC time from tLocalOffsets, when they hold it.
std::optional<LocalStart> FromOffsets(time_t utc)
{
    constexpr qint64 kUnixDay = 25569;
    const ICalendarShifts::Seconds at = qint64(utc) + kUnixDay * ICalendarShifts::kDaySeconds;
    if (!tLocalOffsets || !tLocalOffsets->Covers(at))
        return std::nullopt;
    const ICalendarShifts::Seconds local = at + tLocalOffsets->At(at);
    const qint64 day = ICalendarShifts::DayOf(local);
    return LocalStart{long(day), int((local - day * ICalendarShifts::kDaySeconds) / 60)};
}

// A date, or a floating time, as it stands when tLocalOffsets show local time passing through it;
// none where they do not reach it, or where the clocks skip it and the C library moves it.
std::optional<LocalStart> AsItStands(const icaltimetype& t)
{
    const QDate date = DateOf(t);
    const int minute = t.is_date ? 0 : t.hour * 60 + t.minute;
    if (!tLocalOffsets || !date.isValid() || !OleDate::IsValidYear(t.year) ||
        (!t.is_date && !QTime::isValid(t.hour, t.minute, 0)))
        return std::nullopt;
    const long day = OleDate::FromQDate(date).DayNumber();
    if (!tLocalOffsets->Shows(day * ICalendarShifts::kDaySeconds + minute * 60))
        return std::nullopt;
    LocalStart start;
    start.Day = day;
    if (!t.is_date)
        start.Minute = minute;
    return start;
}

// Whether the zone's clocks show the time's date, hour and minute at the moment.
bool Shows(const icaltimetype& t, time_t moment)
{
    const icaltimetype wall = icaltime_from_timet_with_zone(moment, 0, const_cast<icaltimezone*>(t.zone));
    return wall.year == t.year && wall.month == t.month && wall.day == t.day && wall.hour == t.hour &&
           wall.minute == t.minute;
}

int OffsetAt(const icaltimetype& t, time_t moment)
{
    icaltimetype utc = icaltime_from_timet_with_zone(moment, 0, icaltimezone_get_utc_timezone());
    int daylight = 0;
    return icaltimezone_get_utc_offset_of_utc_time(const_cast<icaltimezone*>(t.zone), &utc, &daylight);
}

} // namespace

time_t MomentOf(const icaltimetype& t)
{
    if (!t.zone || t.is_date)
        return icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone());
    const time_t libical = icaltime_as_timet_with_zone(t, t.zone);
    if (t.zone == icaltimezone_get_utc_timezone())
        return libical;
    // libical reads a time the clocks skip with the offset after the change, and one they pass
    // twice either way; no change lies within a day of most times.
    const int before = OffsetAt(t, libical - 86400);
    if (before == OffsetAt(t, libical + 86400))
        return libical;
    icaltimetype naive = t;
    naive.zone = icaltimezone_get_utc_timezone();
    const time_t first = icaltime_as_timet_with_zone(naive, naive.zone) - before;
    return first != libical && (Shows(t, first) || !Shows(t, libical)) ? first : libical;
}

icaltimetype IteratorStart(const icaltimetype& start)
{
    if (start.is_date || !start.zone || Shows(start, MomentOf(start)))
        return start;
    icaltimetype wall = start;
    wall.zone = nullptr;
    return wall;
}

std::optional<LocalStart> ToLocal(const icaltimetype& t)
{
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return std::nullopt;
    const bool zoned = !t.is_date && t.zone;
    if (zoned)
        if (std::optional<LocalStart> known = FromOffsets(MomentOf(t)))
            return known;
    if (!zoned)
        if (std::optional<LocalStart> known = AsItStands(t))
            return known;
    // A date or a floating time is the local clock's, even where the clocks skip it.
    const QDate date = zoned ? QDateTime::fromSecsSinceEpoch(qint64(MomentOf(t))).date() : DateOf(t);
    if (!date.isValid() || !OleDate::IsValidYear(date.year()))
        return std::nullopt;
    LocalStart start;
    start.Day = OleDate::FromQDate(date).DayNumber();
    if (zoned) {
        const QTime time = QDateTime::fromSecsSinceEpoch(qint64(MomentOf(t))).time();
        start.Minute = time.hour() * 60 + time.minute();
    } else if (!t.is_date) {
        if (!QTime::isValid(t.hour, t.minute, 0))
            return std::nullopt;
        start.Minute = t.hour * 60 + t.minute;
    }
    return start;
}

LocalTable::LocalTable(const ICalendarShifts::LocalOffsets* offsets)
{
    tLocalOffsets = offsets;
}

LocalTable::~LocalTable()
{
    tLocalOffsets = nullptr;
}

} // namespace ICalendarImport
