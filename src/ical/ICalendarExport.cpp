#include "ICalendarExport.h"

#include "ICalendarZone.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"

#include <QHash>
#include <array>
#include <charconv>
#include <cstring>
#include <libical/ical.h>
#include <limits>
#include <optional>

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

// libical's own text for the values whose form it decides (a rule's parts in its order, a
// trigger's duration in weeks or days, hours and minutes), made once for each value of a file.
class LibicalForms
{
public:
    const QByteArray& Rule(const QByteArray& text)
    {
        auto it = rules_.constFind(text);
        if (it == rules_.cend()) {
            icalrecurrencetype rule = icalrecurrencetype_from_string(text.constData());
            it = rules_.insert(text, Taken(icalrecurrencetype_as_string_r(&rule)));
        }
        return *it;
    }

    const QByteArray& Trigger(int seconds)
    {
        auto it = triggers_.constFind(seconds);
        if (it == triggers_.cend())
            it = triggers_.insert(seconds, Taken(icaldurationtype_as_ical_string_r(
                                               icaltriggertype_from_int(seconds).duration)));
        return *it;
    }

private:
    static QByteArray Taken(char* text)
    {
        QByteArray copy(text ? text : "");
        icalmemory_free_buffer(text);
        return copy;
    }

    QHash<QByteArray, QByteArray> rules_;
    QHash<int, QByteArray> triggers_;
};

// A content line as libical folds it: the line with its CR LF is cut into pieces of at most 74
// octets, after the last ';', ':' or blank that leaves room, else before a character's first
// octet, and each piece after the first goes on a line of its own behind one blank.
qsizetype NextPiece(const char* at, qsizetype left)
{
    constexpr qsizetype kMax = 75;
    if (left < kMax)
        return left;
    for (qsizetype i = kMax - 2; i > 0; --i)
        if (at[i] == ';' || at[i] == ':' || at[i] == ' ')
            return i + 1;
    for (qsizetype i = kMax - 1; i > 0; --i)
        if ((at[i] & 0x80) == 0 || (at[i] & 0xC0) == 0xC0)
            return i;
    return kMax - 1;
}

void AppendFolded(QByteArray& out, const QByteArray& line)
{
    const char* at = line.constData();
    qsizetype left = line.size();
    for (bool first = true; left > 0; first = false) {
        const qsizetype piece = NextPiece(at, left);
        if (!first)
            out.append("\r\n ", 3);
        out.append(at, piece);
        at += piece;
        left -= piece;
    }
}

// A TEXT value as libical writes it, up to a NUL as a C string ends there: a line end becomes
// "\n", a carriage return, backspace or form feed is dropped, and '\' is escaped, as are ';' and
// ',' outside a list such as CATEGORIES.
const char* Escaped(char c, bool list)
{
    switch (c) {
    case '\n':
        return "\\n";
    case '\r':
    case '\b':
    case '\f':
        return "";
    case ';':
        return list ? nullptr : "\\;";
    case ',':
        return list ? nullptr : "\\,";
    case '\\':
        return "\\\\";
    default:
        return nullptr;
    }
}

void AppendText(QByteArray& out, const QByteArray& text, bool list = false)
{
    const QByteArrayView whole(text.constData());
    qsizetype plain = 0;
    for (qsizetype i = 0; i < whole.size(); ++i)
        if (const char* escaped = Escaped(whole[i], list)) {
            out.append(whole.data() + plain, i - plain);
            out.append(escaped);
            plain = i + 1;
        }
    out.append(whole.data() + plain, whole.size() - plain);
}

// A number of the dates' fields with leading zeros, as "%0*d" writes one that is not negative.
void AppendDigits(QByteArray& out, int value, int width)
{
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (qsizetype pad = width - (end - digits); pad > 0; --pad)
        out.append('0');
    out.append(digits, end - digits);
}

// What every event of one file is written with, found once, and the line being made.
struct Writing
{
    const clsLayers* categories;
    icaltimezone* zone = ICalendarZone::Local();
    QByteArray zoneName = ICalendarZone::LocalName();
    QByteArray stampLine = StampLine();
    QByteArray zoneParameter = ZoneParameter(zoneName);
    std::array<std::optional<QByteArray>, clsLayers::AllLayers> categoryNames = CategoryNames(categories);
    LibicalForms forms;
    QByteArray line;

    static QByteArray StampLine()
    {
        icalproperty* stamp =
            icalproperty_new_dtstamp(icaltime_current_time_with_zone(icaltimezone_get_utc_timezone()));
        char* text = icalproperty_as_ical_string_r(stamp);
        QByteArray copy(text);
        icalmemory_free_buffer(text);
        icalproperty_free(stamp);
        return copy;
    }

    // ";TZID=..." as libical writes the parameter, quoted where the name needs it.
    static QByteArray ZoneParameter(const QByteArray& name)
    {
        if (name.isEmpty())
            return {};
        icalparameter* tzid = icalparameter_new_tzid(name.constData());
        char* text = icalparameter_as_ical_string_r(tzid);
        const QByteArray parameter = ";" + QByteArray(text);
        icalmemory_free_buffer(text);
        icalparameter_free(tzid);
        return parameter;
    }

    // A category still under its default name is one the user never named: it has none here.
    static std::array<std::optional<QByteArray>, clsLayers::AllLayers>
    CategoryNames(const clsLayers* categories)
    {
        std::array<std::optional<QByteArray>, clsLayers::AllLayers> names;
        for (int i = 0; categories && i < clsLayers::AllLayers; ++i)
            if (categories->Layer(i) != clsLayers::DefaultName(i))
                names[size_t(i)] = categories->Layer(i).toUtf8();
        return names;
    }

    explicit Writing(const clsLayers* named) : categories(named) {}

    // A new line in the room of the last one.
    void Start(const char* name)
    {
        line.resize(0);
        line.append(name);
    }

    // The line so far is ended and written to `out`.
    void Finish(QByteArray& out)
    {
        line.append("\r\n", 2);
        AppendFolded(out, line);
    }

    void TextLine(QByteArray& out, const char* name, const QByteArray& text, bool list = false)
    {
        Start(name);
        line.append(':');
        AppendText(line, text, list);
        Finish(out);
    }
};

void AppendStart(QByteArray& out, const clsEvent& e, Writing& w)
{
    const QDate day = FirstDay(e).ToQDate();
    QByteArray& line = w.line;
    w.Start(e.AlarmSet() ? "DTSTART" : "DTSTART;VALUE=DATE");
    if (e.AlarmSet())
        line.append(w.zoneParameter);
    line.append(':');
    AppendDigits(line, day.year(), 4);
    AppendDigits(line, day.month(), 2);
    AppendDigits(line, day.day(), 2);
    if (e.AlarmSet()) {
        const int minute = e.DueTime().MinuteOfDay();
        line.append('T');
        AppendDigits(line, minute / 60, 2);
        AppendDigits(line, minute % 60, 2);
        line.append(w.zone == icaltimezone_get_utc_timezone() ? "00Z" : "00");
    }
    w.Finish(out);
}

void AppendAlarm(QByteArray& out, const char* action, int minutesBefore, const QByteArray& text, Writing& w)
{
    out.append("BEGIN:VALARM\r\nACTION:");
    out.append(action);
    out.append("\r\n");
    w.Start("TRIGGER:");
    w.line.append(w.forms.Trigger(-minutesBefore * 60));
    w.Finish(out);
    if (std::strcmp(action, "DISPLAY") == 0)
        w.TextLine(out, "DESCRIPTION", text);
    out.append("END:VALARM\r\n");
}

// The file to run is never written: a receiver must not be able to run anything from this file.
void AppendAlarms(QByteArray& out, const clsEvent& e, const QByteArray& summary, Writing& w)
{
    if (e.AlarmSet()) {
        AppendAlarm(out, "DISPLAY", std::max<int>(0, e.MinutesWarning()), summary, w);
        if (e.PlayWav)
            AppendAlarm(out, "AUDIO", std::max<int>(0, e.MinutesWarning()), summary, w);
    }
    if (e.DaysWarning() > 0)
        // A trigger holds its seconds in an int: some 24,855 days at most.
        AppendAlarm(out, "DISPLAY",
                    std::min<int>(e.DaysWarning(), std::numeric_limits<int>::max() / 86400) * 24 * 60,
                    summary, w);
}

QByteArray SummaryOf(const clsEvent& e)
{
    QString text = e.Desc();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.toUtf8();
}

// One VEVENT, written as libical writes the same event.
void AppendEvent(QByteArray& out, const clsEvent& e, const Rule& rule, Writing& w)
{
    out.append("BEGIN:VEVENT\r\n");
    w.TextLine(out, "UID", UidOf(e));
    out.append(w.stampLine);
    const QByteArray summary = SummaryOf(e);
    w.TextLine(out, "SUMMARY", summary);
    AppendStart(out, e, w);
    if (!rule.Text.isEmpty()) {
        w.Start("RRULE:");
        w.line.append(w.forms.Rule(rule.Text));
        w.Finish(out);
    }
    if (const QByteArray own = OwnFieldsOf(e); !own.isEmpty()) {
        w.Start(kOwnFields);
        w.line.append(':');
        w.line.append(own);
        w.Finish(out);
    }
    if (e.Layer() >= 0 && e.Layer() < clsLayers::AllLayers)
        if (const std::optional<QByteArray>& name = w.categoryNames[size_t(e.Layer())])
            w.TextLine(out, "CATEGORIES", *name, true);
    AppendAlarms(out, e, summary, w);
    out.append("END:VEVENT\r\n");
}

struct Component
{
    icalcomponent* c;
    ~Component() { icalcomponent_free(c); }
};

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

// The calendar's lines before its events, its zone among them, as libical writes them. The events
// are written straight into the text, never as one tree of the whole file.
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

namespace {

enum class Kind { Day, Time, Number };

// The fields kOwnFields carries, each with its reading and writing.
struct OwnField
{
    const char* Name;
    Kind Of;
    int Low, High; // of a number
    int (*Get)(const clsEvent&);
    void (*Set)(clsEvent&, int);
};

int DayValue(const OleDate& d)
{
    const QDate day = d.ToQDate();
    return d.DayNumber() == 0 || !day.isValid() ? 0 : day.year() * 10000 + day.month() * 100 + day.day();
}

OleDate FromDayValue(int v)
{
    return OleDate::FromQDate(QDate(v / 10000, v / 100 % 100, v % 100));
}

const OwnField kOwnFieldList[] = {
    {"DueDate", Kind::Day, 0, 0, [](const clsEvent& e) { return DayValue(e.DueDate()); },
     [](clsEvent& e, int v) { e.setDueDate(FromDayValue(v)); }},
    {"DueTime", Kind::Time, 0, 0, [](const clsEvent& e) { return e.DueTime().MinuteOfDay(); },
     [](clsEvent& e, int v) { e.setDueTime(OleDate::TimeSerial(0, v, 0)); }},
    {"Recurring", Kind::Number, 0, 1, [](const clsEvent& e) { return e.Recurring() ? 1 : 0; },
     [](clsEvent& e, int v) { e.setRecurring(v != 0); }},
    {"RecurrenceType", Kind::Number, 0, 5, [](const clsEvent& e) { return e.RecurrenceType(); },
     [](clsEvent& e, int v) { e.setRecurrenceType(v); }},
    {"WeekDays", Kind::Number, -32768, 32767, [](const clsEvent& e) { return int(e.WeekDays()); },
     [](clsEvent& e, int v) { e.setWeekDays(int16_t(v)); }},
    {"DayOfMonth", Kind::Number, -32768, 32767, [](const clsEvent& e) { return int(e.DayOfMonth()); },
     [](clsEvent& e, int v) { e.setDayOfMonth(int16_t(v)); }},
    {"MonthNumber", Kind::Number, -32768, 32767, [](const clsEvent& e) { return int(e.MonthNumber()); },
     [](clsEvent& e, int v) { e.setMonthNumber(int16_t(v)); }},
    {"Daynumber", Kind::Number, -32768, 32767, [](const clsEvent& e) { return int(e.Daynumber()); },
     [](clsEvent& e, int v) { e.setDaynumber(int16_t(v)); }},
    {"DayOfWeek", Kind::Number, -32768, 32767, [](const clsEvent& e) { return int(e.DayOfWeek()); },
     [](clsEvent& e, int v) { e.setDayOfWeek(int16_t(v)); }},
    {"StartDate", Kind::Day, 0, 0, [](const clsEvent& e) { return DayValue(e.StartDate()); },
     [](clsEvent& e, int v) { e.setStartDate(FromDayValue(v)); }},
    {"Period", Kind::Number, -32768, 32767, [](const clsEvent& e) { return int(e.Period()); },
     [](clsEvent& e, int v) { e.setPeriod(int16_t(v)); }},
    // The editor's limits: an import never gives more.
    {"MinutesWarning", Kind::Number, 0, 60, [](const clsEvent& e) { return int(e.MinutesWarning()); },
     [](clsEvent& e, int v) { e.setMinutesWarning(int16_t(v)); }},
    {"AlarmTime", Kind::Time, 0, 0, [](const clsEvent& e) { return e.AlarmTime().MinuteOfDay(); },
     [](clsEvent& e, int v) { e.setAlarmTime(OleDate::TimeSerial(0, v, 0)); }},
    {"PlayWav", Kind::Number, 0, 1, [](const clsEvent& e) { return e.PlayWav ? 1 : 0; },
     [](clsEvent& e, int v) { e.PlayWav = v != 0; }},
};

bool Valid(const OwnField& f, int v)
{
    switch (f.Of) {
    case Kind::Day:
        return QDate(v / 10000, v / 100 % 100, v % 100).isValid() && OleDate::IsValidYear(v / 10000);
    case Kind::Time:
        return v >= 0 && v / 100 < 24 && v % 100 < 60;
    case Kind::Number:
        return v >= f.Low && v <= f.High;
    }
    return false;
}

} // namespace

QByteArray OwnFieldsOf(const clsEvent& e)
{
    QByteArray value;
    for (const OwnField& f : kOwnFieldList) {
        const int v = f.Get(e);
        if (v == 0)
            continue;
        value += (value.isEmpty() ? "" : ";") + QByteArray(f.Name) + '=' +
                 (f.Of == Kind::Time ? QByteArray::number(v / 60 * 100 + v % 60).rightJustified(4, '0')
                                     : QByteArray::number(v));
    }
    return value;
}

bool TakeOwnFields(QByteArrayView value, clsEvent& e)
{
    clsEvent taken = e;
    for (const QByteArray& pair : value.toByteArray().split(';')) {
        const qsizetype is = pair.indexOf('=');
        bool number = false;
        int v = is < 0 ? 0 : pair.sliced(is + 1).toInt(&number);
        const OwnField* field = nullptr;
        for (const OwnField& f : kOwnFieldList)
            field = is >= 0 && pair.first(is) == f.Name ? &f : field;
        if (!field || !number || !Valid(*field, v))
            return false;
        if (field->Of == Kind::Time)
            v = v / 100 * 60 + v % 100;
        field->Set(taken, v);
    }
    e = taken;
    return true;
}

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
    Writing writing(categories);
    result.Text = Head(writing);
    // Room for the whole file at once: grown step by step, a text of tens of megabytes would
    // leave every smaller copy behind it in the heap. Room an export does not use costs nothing.
    result.Text.reserve(result.Text.size() + qsizetype(events.size()) * kBytesPerEvent);
    for (const clsEvent* e : events) {
        const Rule rule = RuleOf(*e);
        if (!rule.Exact)
            result.Inexact.append(e->Desc());
        AppendEvent(result.Text, *e, rule, writing);
        ++result.Written;
    }
    result.Text += kEnd;
    return result;
}

} // namespace ICalendarExport
