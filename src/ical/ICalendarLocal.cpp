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

} // namespace

std::optional<LocalStart> ToLocal(const icaltimetype& t)
{
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return std::nullopt;
    if (!t.is_date && t.zone)
        if (std::optional<LocalStart> known = FromOffsets(icaltime_as_timet_with_zone(t, t.zone)))
            return known;
    if (t.is_date || !t.zone)
        if (std::optional<LocalStart> known = AsItStands(t))
            return known;
    QDateTime local;
    if (t.is_date)
        local = QDateTime(DateOf(t), QTime(0, 0));
    else if (t.zone)
        local = QDateTime::fromSecsSinceEpoch(qint64(icaltime_as_timet_with_zone(t, t.zone)));
    else
        local = QDateTime(DateOf(t), QTime(t.hour, t.minute));
    if (!local.isValid() || !OleDate::IsValidYear(local.date().year()))
        return std::nullopt;
    LocalStart start;
    start.Day = OleDate::FromQDate(local.date()).DayNumber();
    if (!t.is_date)
        start.Minute = local.time().hour() * 60 + local.time().minute();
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
