/*
 * Setters that keep only the date part of three dates, plus the two field-by-field converters
 * between clsEventProperties and the fixed-layout EventFileRecord.
 */
#include "clsEventProperties.h"

#include "runtime/RuntimeError.h"

void clsEventProperties::setStartDate(OleDate v)
{
    // Any time of day is dropped, so a value read back from a record loses it too. DueTime and
    // AlarmTime keep theirs.
    startDate_ = modTypes::DateOnly(v);
}

void clsEventProperties::setNextDueDate(OleDate v)
{
    nextDueDate_ = modTypes::DateOnly(v);
}

void clsEventProperties::setDueDate(OleDate v)
{
    dueDate_ = modTypes::DateOnly(v);
}

EventFileRecord EventToRecord(const clsEventProperties& e)
{
    using R = EventFileRecord;
    // RecurrenceType is 32-bit but its field holds 16 bits. A value such as 40000 raises Overflow
    // before any field is written, instead of wrapping.
    if (e.RecurrenceType() < INT16_MIN || e.RecurrenceType() > INT16_MAX)
        throw RuntimeError(rterr::Overflow);
    R r;
    r.SetDate(R::DueDate, e.DueDate());
    r.SetDate(R::DueTime, e.DueTime());
    r.SetText(R::Desc, e.Desc());
    r.SetFlag(R::Recurring, e.Recurring());
    r.SetInt16(R::DaysWarning, e.DaysWarning());
    r.SetInt16(R::MinutesWarning, e.MinutesWarning());
    r.SetDate(R::NextDueDate, e.NextDueDate());
    r.SetText(R::IDCode, e.IDCode());
    // After the range check, this narrowing cannot change the value.
    r.SetInt16(R::RecurrenceType, int16_t(e.RecurrenceType()));
    r.SetFlag(R::AlarmSet, e.AlarmSet());
    r.SetInt16(R::WeekDays, e.WeekDays());
    r.SetInt16(R::DayOfMonth, e.DayOfMonth());
    r.SetInt16(R::MonthNumber, e.MonthNumber());
    r.SetInt16(R::Daynumber, e.Daynumber());
    r.SetInt16(R::DayOfWeek, e.DayOfWeek());
    r.SetDate(R::StartDate, e.StartDate());
    r.SetInt16(R::Period, e.Period());
    r.SetInt32(R::DaysLeft, e.DaysLeft());
    r.SetInt16(R::Layer, e.Layer());
    r.SetText(R::Owner, e.Owner());
    r.SetDate(R::AlarmTime, e.AlarmTime());
    return r;
}

clsEventProperties RecordToEvent(const EventFileRecord& r)
{
    using R = EventFileRecord;
    clsEventProperties e;
    // Turns a stored serial number into an OleDate.
    const auto date = [&](R::Field f) { return OleDate(r.Serial(f)); };
    // Passes through setDueDate, so a stored time part is dropped here as well.
    e.setDueDate(date(R::DueDate));
    e.setDueTime(date(R::DueTime));
    e.setDesc(r.Text(R::Desc));
    e.setRecurring(r.Flag(R::Recurring));
    e.setDaysWarning(r.Int16(R::DaysWarning));
    e.setMinutesWarning(r.Int16(R::MinutesWarning));
    e.setNextDueDate(date(R::NextDueDate));
    e.setIDCode(r.Text(R::IDCode));
    e.setRecurrenceType(r.Int16(R::RecurrenceType));
    e.setAlarmSet(r.Flag(R::AlarmSet));
    e.setWeekDays(r.Int16(R::WeekDays));
    e.setDayOfMonth(r.Int16(R::DayOfMonth));
    e.setMonthNumber(r.Int16(R::MonthNumber));
    e.setDaynumber(r.Int16(R::Daynumber));
    e.setDayOfWeek(r.Int16(R::DayOfWeek));
    e.setStartDate(date(R::StartDate));
    e.setPeriod(r.Int16(R::Period));
    e.setDaysLeft(r.Int32(R::DaysLeft));
    e.setLayer(r.Int16(R::Layer));
    e.setOwner(r.Text(R::Owner));
    e.setAlarmTime(date(R::AlarmTime));
    return e;
}
