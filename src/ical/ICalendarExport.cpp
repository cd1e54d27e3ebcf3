#include "ICalendarExport.h"

#include "ICalendarZone.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"

#include <QDateTime>
#include <libical/ical.h>
#include <memory>

namespace ICalendarExport {

namespace {

// libical's two-letter weekday names, Sunday first as the program counts DayOfWeek.
const char* const kDayNames[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// Monday first, as the bits of WeekDays count (Monday 2 ... Sunday 128).
const char* WeekDayBitName(int bit)
{
    return kDayNames[bit % 7];
}

// The days the program moves to the month's last day when the month is shorter: RFC 5545 skips
// such months unless the last day is offered beside the day and the first of the two is kept.
QByteArray MonthDayPart(int day)
{
    if (day <= 28)
        return "BYMONTHDAY=" + QByteArray::number(day);
    if (day >= 31)
        return "BYMONTHDAY=-1";
    return "BYMONTHDAY=" + QByteArray::number(day) + ",-1;BYSETPOS=1";
}

QByteArray Frequency(int monthNumber, int everyMonth)
{
    return monthNumber == everyMonth ? QByteArray("FREQ=MONTHLY")
                                     : "FREQ=YEARLY;BYMONTH=" + QByteArray::number(monthNumber);
}

Rule WeekdayRule(const clsEvent& e)
{
    QByteArray days;
    for (int bit = 1; bit <= 7; ++bit)
        if (e.WeekDays() & (1 << bit))
            days += (days.isEmpty() ? "" : ",") + QByteArray(WeekDayBitName(bit));
    if (days.isEmpty())
        return {{}, false};
    return {"FREQ=WEEKLY;BYDAY=" + days, true};
}

Rule MonthDayRule(const clsEvent& e)
{
    const int day = e.DayOfMonth();
    const int month = e.MonthNumber();
    if (day < 1 || month < 1 || month > 13)
        return {{}, false};
    return {Frequency(month, 13) + ";" + MonthDayPart(day), true};
}

Rule NthWeekdayRule(const clsEvent& e)
{
    const int month = e.MonthNumber();
    const int n = e.Daynumber();
    if (month < 0 || month > 12 || (n >= 1 && (e.DayOfWeek() < 1 || e.DayOfWeek() > 7)))
        return {{}, false};
    const QByteArray which =
        n <= 0 ? QByteArray("BYMONTHDAY=1")
               : "BYDAY=" + QByteArray::number(n >= 5 ? -1 : n) + kDayNames[e.DayOfWeek() - 1];
    return {Frequency(month, 0) + ";" + which, true};
}

Rule EveryRule(const char* frequency, const clsEvent& e, bool exact)
{
    if (e.Period() < 1)
        return {{}, false};
    return {QByteArray("FREQ=") + frequency + ";INTERVAL=" + QByteArray::number(e.Period()), exact};
}

// The first day of the series: the anchor of the every-X rules, otherwise the due date.
OleDate FirstDay(const clsEvent& e)
{
    const bool anchored =
        e.Recurring() && (e.RecurrenceType() == rtEveryXMonths || e.RecurrenceType() == rtEveryXWeeks ||
                          e.RecurrenceType() == rtEveryXDays);
    return anchored && e.StartDate().DayNumber() != 0 ? e.StartDate() : e.DueDate();
}

struct Component
{
    icalcomponent* c;
    ~Component() { icalcomponent_free(c); }
};

icaltimetype StartTime(const clsEvent& e, icaltimezone* zone)
{
    const QDate day = FirstDay(e).ToQDate();
    icaltimetype t = icaltime_null_time();
    t.year = day.year();
    t.month = day.month();
    t.day = day.day();
    if (!e.AlarmSet()) {
        t.is_date = 1;
        return t;
    }
    const int minute = e.DueTime().MinuteOfDay();
    t.hour = minute / 60;
    t.minute = minute % 60;
    return zone ? icaltime_set_timezone(&t, zone) : t;
}

// What every event of one file is written with, found once.
struct Writing
{
    const clsLayers* categories;
    icaltimezone* zone = ICalendarZone::Local();
    QByteArray zoneName = ICalendarZone::LocalName();
    icaltimetype stamp = icaltime_current_time_with_zone(icaltimezone_get_utc_timezone());
};

void AddStart(icalcomponent* event, const clsEvent& e, const Writing& w)
{
    const icaltimetype start = StartTime(e, w.zone);
    icalproperty* p = icalproperty_new_dtstart(start);
    if (!start.is_date && !w.zoneName.isEmpty())
        icalproperty_add_parameter(p, icalparameter_new_tzid(w.zoneName.constData()));
    icalcomponent_add_property(event, p);
}

void AddAlarm(icalcomponent* event, icalproperty_action action, int minutesBefore, const QByteArray& text)
{
    icalcomponent* alarm = icalcomponent_new_valarm();
    icalcomponent_add_property(alarm, icalproperty_new_action(action));
    icaltriggertype trigger = icaltriggertype_from_int(-minutesBefore * 60);
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    if (action == ICAL_ACTION_DISPLAY)
        icalcomponent_add_property(alarm, icalproperty_new_description(text.constData()));
    icalcomponent_add_component(event, alarm);
}

// The file to run is never written: a receiver must not be able to run anything from this file.
void AddAlarms(icalcomponent* event, const clsEvent& e, const QByteArray& summary)
{
    if (e.AlarmSet()) {
        AddAlarm(event, ICAL_ACTION_DISPLAY, std::max<int>(0, e.MinutesWarning()), summary);
        if (e.PlayWav)
            AddAlarm(event, ICAL_ACTION_AUDIO, std::max<int>(0, e.MinutesWarning()), summary);
    }
    if (e.DaysWarning() > 0)
        AddAlarm(event, ICAL_ACTION_DISPLAY, e.DaysWarning() * 24 * 60, summary);
}

QByteArray SummaryOf(const clsEvent& e)
{
    QString text = e.Desc();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.toUtf8();
}

icalcomponent* EventComponent(const clsEvent& e, const Rule& rule, const Writing& w)
{
    const clsLayers* categories = w.categories;
    icalcomponent* event = icalcomponent_new_vevent();
    icalcomponent_add_property(event, icalproperty_new_uid(UidOf(e).constData()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(w.stamp));
    const QByteArray summary = SummaryOf(e);
    icalcomponent_add_property(event, icalproperty_new_summary(summary.constData()));
    AddStart(event, e, w);
    if (!rule.Text.isEmpty())
        icalcomponent_add_property(
            event, icalproperty_new_rrule(icalrecurrencetype_from_string(rule.Text.constData())));
    // A category still under its default name is one the user never named.
    if (categories && e.Layer() >= 0 && e.Layer() < clsLayers::AllLayers &&
        categories->Layer(e.Layer()) != clsLayers::DefaultName(e.Layer()))
        icalcomponent_add_property(
            event, icalproperty_new_categories(categories->Layer(e.Layer()).toUtf8().constData()));
    AddAlarms(event, e, summary);
    return event;
}

void AddZone(icalcomponent* calendar, const Writing& w)
{
    const QByteArray& name = w.zoneName;
    if (name.isEmpty())
        return;
    icalcomponent* zone = icalcomponent_new_clone(icaltimezone_get_component(w.zone));
    // libical names its zones with a prefix of its own; the location alone is what receivers know.
    icalproperty* tzid = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
    icalproperty_set_tzid(tzid, name.constData());
    icalcomponent_add_component(calendar, zone);
}

// The serialised form of `component` added to `text`.
void Append(QByteArray& text, icalcomponent* component)
{
    char* serialised = icalcomponent_as_ical_string_r(component);
    text.append(serialised);
    icalmemory_free_buffer(serialised);
}

constexpr char kEnd[] = "END:VCALENDAR\r\n";
// A little more than an event with a description of 80 letters and two alarms takes.
constexpr qsizetype kBytesPerEvent = 512;

// The calendar's lines before its events, its zone among them. Each event is added to the text
// as soon as it is made and freed then, so that the file is never held twice, as a tree and as text.
QByteArray Head(const Writing& w)
{
    const Component calendar{icalcomponent_new_vcalendar()};
    icalcomponent_add_property(calendar.c, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.c, icalproperty_new_prodid(kProdId));
    AddZone(calendar.c, w);
    QByteArray text;
    Append(text, calendar.c);
    text.chop(qsizetype(sizeof kEnd) - 1);
    return text;
}

} // namespace

QByteArray UidOf(const clsEvent& e)
{
    return "zov-" + e.IDCode.toUtf8() + "-" + e.Owner().toUtf8().toPercentEncoding() + "@brevant";
}

Rule RuleOf(const clsEvent& e)
{
    if (!e.Recurring())
        return {};
    switch (e.RecurrenceType()) {
    case rtDayOfWeek:
        return WeekdayRule(e);
    case rtMonthly:
        return MonthDayRule(e);
    case rtEveryXMonths:
        // The program carries a day the month lacks into the next month; RFC 5545 skips the month.
        return EveryRule("MONTHLY", e, FirstDay(e).Day() <= 28);
    case rtEveryXWeeks:
        return EveryRule("WEEKLY", e, true);
    case rtDayXOfMonth:
        return NthWeekdayRule(e);
    case rtEveryXDays:
        return EveryRule("DAILY", e, true);
    }
    return {{}, false};
}

Result Write(const std::vector<const clsEvent*>& events, const clsLayers* categories)
{
    Result result;
    const Writing writing{categories};
    result.Text = Head(writing);
    // Room for the whole file at once: grown step by step, a text of tens of megabytes would
    // leave every smaller copy behind it in the heap. Room an export does not use costs nothing.
    result.Text.reserve(result.Text.size() + qsizetype(events.size()) * kBytesPerEvent);
    for (const clsEvent* e : events) {
        const Rule rule = RuleOf(*e);
        if (!rule.Exact)
            result.Inexact.append(e->Desc());
        const Component event{EventComponent(*e, rule, writing)};
        Append(result.Text, event.c);
        ++result.Written;
    }
    result.Text += kEnd;
    return result;
}

} // namespace ICalendarExport
