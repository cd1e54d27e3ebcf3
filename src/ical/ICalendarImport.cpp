#include "ICalendarImport.h"

#include "ICalendarAgreement.h"
#include "ICalendarExport.h"
#include "ICalendarLocal.h"
#include "ICalendarPieces.h"
#include "ICalendarSeries.h"
#include "ICalendarShifts.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "runtime/Cp1252.h"

#include <libical/ical.h>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

namespace ICalendarImport {

namespace {

constexpr int kMinutesPerDay = 24 * 60;

struct Component
{
    icalcomponent* c = nullptr;
    ~Component()
    {
        if (c)
            icalcomponent_free(c);
    }
};

// Sunday 1 ... Saturday 7, as the program and libical both count.
int WeekdayOf(long day)
{
    return OleDate(double(day)).ToQDate().dayOfWeek() % 7 + 1;
}

// The program's own rules, as the RRULE forms the export writes them and the plain forms other
// writers use. Returns false when the rule is none of them.
class RuleMapper
{
public:
    RuleMapper(const icalrecurrencetype& r, long startDay, int dayShift, clsEvent& e)
        : r_(r), start_(startDay), shift_(dayShift), e_(e)
    {
    }

    bool Map()
    {
        // A rule of another calendar, or one that moves the days a month lacks, holds its dates
        // in none of the program's rules, even when it names the Gregorian calendar.
        if (r_.rscale || r_.skip != ICAL_SKIP_OMIT)
            return false;
        if (r_.interval < 1 || !ListEmpty(r_.by_second) || !ListEmpty(r_.by_minute) ||
            !ListEmpty(r_.by_hour) || !ListEmpty(r_.by_year_day) || !ListEmpty(r_.by_week_no))
            return false;
        switch (r_.freq) {
        case ICAL_DAILY_RECURRENCE:
            return Only() && Every(rtEveryXDays);
        case ICAL_WEEKLY_RECURRENCE:
            return Weekly();
        case ICAL_MONTHLY_RECURRENCE:
            return ListSize(r_.by_month, ICAL_BY_MONTH_SIZE) == 0 && InMonth(13, 0);
        case ICAL_YEARLY_RECURRENCE:
            return Yearly();
        default:
            return false;
        }
    }

private:
    bool Only() const
    {
        return ListEmpty(r_.by_day) && ListEmpty(r_.by_month_day) && ListEmpty(r_.by_month) &&
               ListEmpty(r_.by_set_pos);
    }

    bool Every(int type)
    {
        e_.setRecurrenceType(type);
        e_.setPeriod(int16_t(std::min<int>(r_.interval, 32767)));
        e_.setStartDate(OleDate(double(start_)));
        return true;
    }

    bool Weekly()
    {
        if (!ListEmpty(r_.by_month_day) || !ListEmpty(r_.by_month) || !ListEmpty(r_.by_set_pos))
            return false;
        if (r_.interval > 1 || ListEmpty(r_.by_day))
            return (ListEmpty(r_.by_day) || OnlyStartWeekday()) && Every(rtEveryXWeeks);
        int bits = 0;
        for (int i = 0; i < ICAL_BY_DAY_SIZE && r_.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
            if (icalrecurrencetype_day_position(r_.by_day[i]) != 0)
                return false;
            // Sunday 1 ... Saturday 7 to the bits Monday 2 ... Sunday 128, moved with the start.
            const int sunday1 =
                (int(icalrecurrencetype_day_day_of_week(r_.by_day[i])) - 1 + shift_ + 7) % 7 + 1;
            bits |= 1 << ((sunday1 + 5) % 7 + 1);
        }
        e_.setRecurrenceType(rtDayOfWeek);
        e_.setWeekDays(int16_t(bits));
        return true;
    }

    bool OnlyStartWeekday() const
    {
        return ListSize(r_.by_day, ICAL_BY_DAY_SIZE) == 1 &&
               icalrecurrencetype_day_position(r_.by_day[0]) == 0 &&
               int(icalrecurrencetype_day_day_of_week(r_.by_day[0])) ==
                   (WeekdayOf(start_) - 1 - shift_ + 7) % 7 + 1;
    }

    bool Yearly()
    {
        if (r_.interval != 1)
            return false;
        if (ListEmpty(r_.by_month) && ListEmpty(r_.by_day) && ListEmpty(r_.by_month_day) &&
            ListEmpty(r_.by_set_pos))
            return shift_ == 0 && DayOfMonth(OleDate(double(start_)).Month(), OleDate(double(start_)).Day());
        if (ListSize(r_.by_month, ICAL_BY_MONTH_SIZE) != 1 ||
            icalrecurrencetype_month_is_leap(r_.by_month[0]))
            return false;
        const int month = icalrecurrencetype_month_month(r_.by_month[0]);
        return month >= 1 && month <= 12 && InMonth(month, month);
    }

    // `everyMonthDay` and `everyMonthWeekday` are the MonthNumber values of rules 1 and 4.
    bool InMonth(int everyMonthDay, int everyMonthWeekday)
    {
        if (shift_ != 0)
            return false;
        const int days = ListSize(r_.by_month_day, ICAL_BY_MONTHDAY_SIZE);
        const int weekdays = ListSize(r_.by_day, ICAL_BY_DAY_SIZE);
        const int positions = ListSize(r_.by_set_pos, ICAL_BY_SETPOS_SIZE);
        if (weekdays == 1 && days == 0 && positions == 0 && r_.interval == 1)
            return NthWeekday(everyMonthWeekday);
        if (weekdays != 0)
            return false;
        if (days == 0 && positions == 0) {
            if (everyMonthDay == 13 && r_.interval > 1)
                return OleDate(double(start_)).Day() <= 28 && Every(rtEveryXMonths);
            return r_.interval == 1 && MonthDayOnly(everyMonthDay, OleDate(double(start_)).Day());
        }
        if (r_.interval != 1)
            return false;
        if (days == 1 && positions == 0)
            return MonthDayOnly(everyMonthDay, r_.by_month_day[0]);
        // "d,-1;BYSETPOS=1": the day, or the month's last when the month is shorter.
        if (days == 2 && positions == 1 && r_.by_set_pos[0] == 1 && r_.by_month_day[1] == -1 &&
            r_.by_month_day[0] >= 1 && r_.by_month_day[0] <= 31)
            return DayOfMonth(everyMonthDay, r_.by_month_day[0]);
        return false;
    }

    bool MonthDayOnly(int month, int day)
    {
        if (day == -1)
            return DayOfMonth(month, 31);
        // The program moves a day the month lacks to its last day; RFC 5545 skips such months.
        const int shortest = month == 13 ? 28 : QDate(2001, month, 1).daysInMonth();
        return day >= 1 && day <= shortest && DayOfMonth(month, day);
    }

    bool DayOfMonth(int month, int day)
    {
        if (month != 13 && month == 2 && day == 29)
            return false;
        e_.setRecurrenceType(rtMonthly);
        e_.setMonthNumber(int16_t(month));
        e_.setDayOfMonth(int16_t(day));
        return true;
    }

    bool NthWeekday(int month)
    {
        const int position = icalrecurrencetype_day_position(r_.by_day[0]);
        if (position != -1 && (position < 1 || position > 4))
            return false;
        e_.setRecurrenceType(rtDayXOfMonth);
        e_.setMonthNumber(int16_t(month));
        e_.setDaynumber(int16_t(position == -1 ? 5 : position));
        e_.setDayOfWeek(int16_t(icalrecurrencetype_day_day_of_week(r_.by_day[0])));
        return true;
    }

    const icalrecurrencetype& r_;
    long start_;
    int shift_;
    clsEvent& e_;
};

icaltimetype StartOf(icalcomponent* c)
{
    return icalcomponent_isa(c) == ICAL_VTODO_COMPONENT ? icalcomponent_get_due(c)
                                                        : icalcomponent_get_dtstart(c);
}

int CountOf(icalcomponent* c, icalproperty_kind kind)
{
    return icalcomponent_count_properties(c, kind);
}

// The warnings of the VALARMs that show or sound something, before the start: each under a day
// in minutes, and the largest of a day or more in minutes too. An alarm that mails or runs
// something is none the program gives.
struct Warnings
{
    std::vector<int> Minutes;
    int DayMinutes = -1;
    bool Audio = false;
    bool Asked = false; // the file asks for an alarm at all
    bool Late = false;  // an alarm comes after the start: none the program can give
};

// Seconds from a to b.
qint64 SecondsBetween(const icaltimetype& a, const icaltimetype& b)
{
    const auto moment = [](const icaltimetype& t) { return qint64(MomentOf(t)); };
    return moment(b) - moment(a);
}

// Where an alarm's trigger is measured from, in seconds after the event's start (the due date of
// a to-do): its start, or its end.
qint64 RelatedSeconds(icalcomponent* c, icalproperty* trigger)
{
    icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
    const bool fromEnd = related && icalparameter_get_related(related) == ICAL_RELATED_END;
    const bool todo = icalcomponent_isa(c) == ICAL_VTODO_COMPONENT;
    if (fromEnd == todo)
        return 0;
    const icaltimetype start = icalcomponent_get_dtstart(c);
    const icaltimetype other = todo ? icalcomponent_get_due(c) : icalcomponent_get_dtend(c);
    if (icaltime_is_null_time(start) || icaltime_is_null_time(other))
        return 0;
    return todo ? -SecondsBetween(start, other) : SecondsBetween(start, other);
}

// Minutes before the event's start: a trigger at a time of its own is measured in local time
// against the start's local day and minute, as the program keeps them.
std::optional<int> MinutesBefore(icalcomponent* c, icalproperty* trigger, const LocalStart& start)
{
    const icaltriggertype t = icalproperty_get_trigger(trigger);
    if (!icaltime_is_null_time(t.time)) {
        const std::optional<LocalStart> at = ToLocal(t.time);
        if (!at)
            return std::nullopt;
        return int((start.Day - at->Day) * kMinutesPerDay + start.Minute.value_or(0) -
                   at->Minute.value_or(0));
    }
    const qint64 seconds = icaldurationtype_as_int(t.duration) + RelatedSeconds(c, trigger);
    if (seconds > 0)
        return -1;
    // No further ahead than a trigger's duration can say, in seconds that fit an int.
    return int(std::min<qint64>((-seconds + 59) / 60, std::numeric_limits<int>::max() / 60));
}

Warnings WarningsOf(icalcomponent* c, const LocalStart& start)
{
    Warnings w;
    for (icalcomponent* a = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(c, ICAL_VALARM_COMPONENT)) {
        icalproperty* action = icalcomponent_get_first_property(a, ICAL_ACTION_PROPERTY);
        const icalproperty_action kind = action ? icalproperty_get_action(action) : ICAL_ACTION_NONE;
        if (kind != ICAL_ACTION_AUDIO && kind != ICAL_ACTION_DISPLAY)
            continue;
        w.Asked = true;
        icalproperty* trigger = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
        const std::optional<int> minutes = trigger ? MinutesBefore(c, trigger, start) : std::nullopt;
        if (!minutes)
            continue;
        if (*minutes < 0) {
            w.Late = true;
            continue;
        }
        w.Audio = w.Audio || kind == ICAL_ACTION_AUDIO;
        if (*minutes >= kMinutesPerDay)
            w.DayMinutes = std::max(w.DayMinutes, *minutes);
        else if (std::find(w.Minutes.begin(), w.Minutes.end(), *minutes) == w.Minutes.end())
            w.Minutes.push_back(*minutes);
    }
    return w;
}

// The text as the event file can hold it: line ends as CR LF, and each character the file cannot
// hold (a control character, one beyond the code page, a lone CR) as "?", a pair of surrogates as
// one. Walked in place, as it runs for every event of a file.
QString StorableText(const QString& text, bool& replaced)
{
    QString kept;
    kept.reserve(text.size() + 8);
    replaced = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(ch) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const bool crlf = ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
        i += pair || crlf ? 1 : 0;
        if (crlf || ch == u'\n') {
            kept += QLatin1StringView("\r\n");
            continue;
        }
        const bool storable =
            !pair && !QChar::isSurrogate(ch) && (ch >= 0x20 || ch == u'\t') && Cp1252::FromUnicode(ch) >= 0;
        replaced = replaced || !storable;
        kept += storable ? QChar(ch) : QLatin1Char('?');
    }
    return kept;
}

// What reading one event changed or left out.
struct Notes
{
    bool Cut = false;
    bool Replaced = false;
    bool NextOnly = false;
    bool Unreadable = false;
    bool Unfollowed = false;
    bool Untimed = false; // taken without an alarm, its time of day put before the description
    bool Changed = false; // kept for its next date, as dates of it to come are moved or cancelled
    QString OtherTimes;   // the dates on which the rule's one time of day is not the event's
    QString End;          // the end of a rule kept repeating without it
};

class EventReader
{
public:
    EventReader(Surroundings& s, Counts& count)
        : s_(s), count_(count), today_(s.Now.DayNumber()),
          twoYears_(OleDate::FromQDate(OleDate(double(today_)).ToQDate().addYears(2)).DayNumber()),
          last_(twoYears_), shifts_(today_ - kSpareDays, last_ + kSpareDays)
    {
    }

    const ICalendarShifts::LocalOffsets* LocalOffsets() { return shifts_.Local(); }
    long Today() const { return today_; }
    // What the file's repetitions may cost in all.
    void Allow(qint64 steps) { budget_ = StepBudget(steps); }

    // A calendar's events follow; whether they come from the program's own export, which writes
    // every warning, and the last local day on which its zones change their offsets: rules are
    // compared up to a year beyond it, and two years on at least.
    void BeginCalendar(bool ownExport, long lastChange)
    {
        ownExport_ = ownExport;
        shifts_.Forget();
        last_ = std::max(twoYears_, std::min(lastChange + kFarEndDays, today_ + kFarthestChangeDays));
    }

    // The event of `c`; `changes` holds what other components of its UID do to its dates.
    std::shared_ptr<clsEvent> Read(icalcomponent* c, SeriesChanges& changes)
    {
        if (icalcomponent_get_status(c) == ICAL_STATUS_CANCELLED) {
            ++count_.Cancelled;
            return nullptr;
        }
        const icaltimetype start = StartOf(c);
        const std::optional<LocalStart> first = ToLocal(start);
        if (!first) {
            ++count_.Undated;
            return nullptr;
        }
        auto e = std::make_shared<clsEvent>();
        Notes notes;
        e->setDesc(Description(c, notes));
        const Warnings w = WarningsOf(c, *first);
        OwnChanges(c, start, changes);
        const std::optional<bool> own = ownExport_ ? OwnFields(c, *first, *e) : std::nullopt;
        if (own == false)
            return nullptr;
        if (!own && !Dates(c, start, *first, *e, notes, changes)) {
            if (notes.Unreadable) {
                ++count_.Unreadable;
                count_.UnreadableNames.append(e->Desc());
            }
            if (notes.Unfollowed) {
                ++count_.Unfollowed;
                count_.UnfollowedNames.append(e->Desc());
            }
            return nullptr;
        }
        if (e->AlarmSet() && !w.Asked)
            TakeUntimed(c, *e, notes);
        // Counted only for the events kept, so that a second import of a file says nothing new.
        const size_t key = SameEventHash(*e);
        if (s_.Present.contains(key)) {
            ++count_.Present;
            return nullptr;
        }
        // The program's own export holds each of its events once: alike ones are the user's own.
        if (!own)
            s_.Present.insert(key);
        count_.Cut += notes.Cut ? 1 : 0;
        count_.Replaced += notes.Replaced ? 1 : 0;
        Named(count_.ReplacedNames, *e, notes.Replaced);
        count_.Untimed += notes.Untimed ? 1 : 0;
        if (!notes.OtherTimes.isEmpty()) {
            count_.OtherTimeNames.append(e->Desc());
            count_.OtherTimeDates.append(notes.OtherTimes);
        }
        if (notes.NextOnly) {
            ++count_.NextOnly;
            count_.NextOnlyNames.append(e->Desc());
        }
        Named(count_.ChangedNames, *e, notes.Changed);
        if (!notes.End.isEmpty()) {
            count_.EndNames.append(e->Desc());
            count_.EndDates.append(notes.End);
        }
        Alarms(w, *e, own.has_value());
        e->setLayer(int16_t(CategoryOf(c)));
        e->setOwner(s_.Owner);
        e->CalcDaysLeft();
        return e;
    }

private:
    bool Dates(icalcomponent* c, const icaltimetype& start, const LocalStart& first, clsEvent& e,
               Notes& notes, SeriesChanges& changes)
    {
        e.setStartDate(s_.Now.DateOnly());
        const bool repeats = CountOf(c, ICAL_RRULE_PROPERTY) > 0 || !changes.In.empty();
        if (first.Minute)
            e.setDueTime(OleDate::TimeSerial(0, *first.Minute, 0));
        e.setAlarmSet(first.Minute.has_value());
        // Dates left out or added before today change none of those to come.
        const bool settled = changes.Out.LastDay() < today_ && changes.LastInDay < today_;
        if (CountOf(c, ICAL_RRULE_PROPERTY) == 1 && settled && Rule(c, start, first, e, notes))
            return true;
        const Ruled ruled = NextOccurrence(c, changes, start, today_, budget_);
        notes.Unreadable = ruled.Unreadable;
        notes.Unfollowed = ruled.Unfollowed;
        const std::optional<LocalStart>& next = ruled.Next;
        if (ruled.Unreadable || ruled.Unfollowed)
            return false;
        if (!next) {
            ++count_.Past;
            return false;
        }
        notes.Changed = repeats && changes.Moved;
        notes.NextOnly = repeats && !changes.Moved;
        e.setDueDate(OleDate(double(next->Day)));
        if (next->Minute)
            e.setDueTime(OleDate::TimeSerial(0, *next->Minute, 0));
        return true;
    }

    // The event as the program's own export wrote it, from its own fields: none where it has none
    // (the event is then read as any other), false where its last date has passed.
    std::optional<bool> OwnFields(icalcomponent* c, const LocalStart& first, clsEvent& e)
    {
        icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY);
        while (p && qstrcmp(icalproperty_get_x_name(p), ICalendarExport::kOwnFields) != 0)
            p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY);
        const char* value = p ? icalproperty_get_x(p) : nullptr;
        clsEvent taken = e;
        taken.setStartDate(OleDate());
        taken.setAlarmSet(first.Minute.has_value());
        if (!value || !ICalendarExport::TakeOwnFields(QByteArrayView(value), taken))
            return std::nullopt;
        // A repetition fallen behind moves on, as the program moves its own.
        if (taken.DueDate().DayNumber() < today_ && taken.Recurring())
            taken.CalcNextAfterDate(OleDate(double(today_)), s_.Now);
        if (taken.DueDate().DayNumber() < today_) {
            ++count_.Past;
            return false;
        }
        e = taken;
        return true;
    }

    // The last local day of a rule that ends, and the end as the closing message names it; none
    // for a rule without an end, or one whose last date would cost more than the budget holds.
    std::optional<std::pair<long, QString>> EndOf(const icalrecurrencetype& r, const icaltimetype& start)
    {
        if (!icaltime_is_null_time(r.until)) {
            const std::optional<LocalStart> until = ToLocal(r.until);
            return until ? std::optional(std::pair(
                               until->Day,
                               QStringLiteral("until %1")
                                   .arg(OleDate(double(until->Day)).ToQDate().toString(Qt::ISODate))))
                         : std::nullopt;
        }
        if (r.count == 0 || r.count > kMaxSteps || !budget_.Take(r.count))
            return std::nullopt;
        icalrecur_iterator* it = icalrecur_iterator_new(r, start);
        icaltimetype last = icaltime_null_time();
        for (icaltimetype t; it && !icaltime_is_null_time(t = icalrecur_iterator_next(it));)
            last = t;
        if (it)
            icalrecur_iterator_free(it);
        last.zone = start.zone;
        const std::optional<LocalStart> local = ToLocal(last);
        if (!local)
            return std::nullopt;
        return std::pair(local->Day, QStringLiteral("after %1 dates, on %2")
                                         .arg(r.count)
                                         .arg(OleDate(double(local->Day)).ToQDate().toString(Qt::ISODate)));
    }

    // The event as one of the program's rules, when that rule gives the local dates and times of
    // libical's expansion for the next two years (up to the rule's end) but for times of day on
    // some dates (named). A rule that ends more than a year ahead is kept repeating without its
    // end, which the program cannot hold (named).
    bool Rule(icalcomponent* c, const icaltimetype& start, const LocalStart& first, clsEvent& e, Notes& notes)
    {
        const icalrecurrencetype r =
            icalproperty_get_rrule(icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY));
        const bool ends = r.count != 0 || !icaltime_is_null_time(r.until);
        const auto end = ends ? EndOf(r, start) : std::nullopt;
        if (ends && (!end || end->first <= today_ + kFarEndDays))
            return false;
        const QDate original = DateOf(start);
        const int shift = int(OleDate::FromQDate(original).DayNumber() - first.Day) * -1;
        clsEvent ruled = e;
        if (!RuleMapper(r, first.Day, shift, ruled).Map())
            return false;
        ruled.setRecurring(true);
        ruled.setDueDate(OleDate(double(first.Day)));
        const std::optional<int> minute = MinuteToCome(ruled, start, shift);
        if (minute)
            ruled.setDueTime(OleDate::TimeSerial(0, *minute, 0));
        const clsEvent pattern = ruled;
        const long base = std::max(today_, first.Day);
        if (!ruled.CalcNextAfterDate(OleDate(double(base)), s_.Now))
            return false;
        notes.End = end ? end->second : QString();
        // A day or a floating time moves with no zone: the rule holds it as the file gives it.
        if (start.is_date || !start.zone) {
            e = ruled;
            return true;
        }
        RuleInZone rule{pattern, first.Day, shift, start.hour * 3600 + start.minute * 60 + start.second,
                        minute ? minute : first.Minute};
        if (NearStart(r))
            rule.Rule = &r, rule.Start = start;
        const Agreement agreement = Agree(r, start, rule, ruled, end ? std::min(last_, end->first) : last_);
        if (!agreement.SameDates) {
            notes.End.clear();
            return false;
        }
        notes.OtherTimes = agreement.OtherTimes.empty() ? QString() : OtherTimesText(agreement);
        e = ruled;
        return true;
    }

    // The local minute of the rule's first date to come: the start's may be a day on which the
    // clocks skip its time, which then stands an hour later on that day only.
    std::optional<int> MinuteToCome(const clsEvent& ruled, const icaltimetype& start, int shift)
    {
        if (start.is_date || !start.zone)
            return std::nullopt;
        clsEvent next = ruled;
        if (!next.CalcNextAfterDate(OleDate(double(today_)), s_.Now))
            return std::nullopt;
        const QDate day = OleDate(double(next.DueDate().DayNumber() - shift)).ToQDate();
        icaltimetype at = start;
        at.year = day.year(), at.month = day.month(), at.day = day.day();
        const std::optional<LocalStart> local = ToLocal(at);
        return local && local->Day == next.DueDate().DayNumber() ? local->Minute : std::nullopt;
    }

    // Where the program's rule parts from libical's dates in local time up to the last day: from
    // the stretches of the event's zone where they tell, else libical's dates one by one (some
    // microseconds each).
    Agreement Agree(const icalrecurrencetype& r, const icaltimetype& start, const RuleInZone& rule,
                    const clsEvent& ruled, long last)
    {
        if (const auto* stretches = shifts_.Of(start.zone))
            if (std::optional<Agreement> a =
                    CompareByStretches(*stretches, shifts_, rule, today_, last, s_.Now))
                return *a;
        LocalSeries theirs(r, start, today_, budget_);
        return Compare(theirs, ruled, rule.Minute, last, s_.Now);
    }

    // An event the file asks no alarm for sounds none; the list and the editor show a time of day
    // only with an alarm, so the time goes before the description, where the user sees it.
    void TakeUntimed(icalcomponent* c, clsEvent& e, Notes& notes)
    {
        const int at = e.DueTime().MinuteOfDay();
        e.setAlarmSet(false);
        e.setDesc(Description(c, notes,
                              QStringLiteral("%1:%2 ")
                                  .arg(at / 60, 2, 10, QLatin1Char('0'))
                                  .arg(at % 60, 2, 10, QLatin1Char('0'))));
        notes.Untimed = true;
    }

    // `own`: the alarm comes with the program's own fields, as its export wrote it.
    void Alarms(const Warnings& w, clsEvent& e, bool own)
    {
        if (w.DayMinutes >= kMinutesPerDay)
            e.setDaysWarning(int16_t(std::min(w.DayMinutes / kMinutesPerDay, 32767)));
        else if (!w.Asked && !ownExport_)
            e.setDaysWarning(int16_t(kNewEventDaysWarning));
        if (own) {
            e.PlayWav = e.PlayWav && !s_.DefaultWavFile.isEmpty();
            e.setWavFile(e.PlayWav ? s_.DefaultWavFile : QString());
            return;
        }
        Named(count_.LateAlarmNames, e, w.Late);
        // Without an alarm here, a warning of minutes belongs to an all-day event: it has no time
        // for an alarm to come before.
        if (e.AlarmSet())
            AlarmTime(w, e);
        else
            Named(count_.DroppedNames, e, !w.Minutes.empty());
        // Only the program's own sound: a sound the file names is never played.
        if (w.Audio && !s_.DefaultWavFile.isEmpty()) {
            e.PlayWav = true;
            e.setWavFile(s_.DefaultWavFile);
        }
    }

    // An event holds one alarm, looked for on the event's day only, and the editor holds up to an
    // hour before: the earliest the event can hold exactly, else the earliest of all, moved.
    void AlarmTime(const Warnings& w, clsEvent& e)
    {
        const int at = e.DueTime().MinuteOfDay();
        int wanted = -1, held = -1;
        for (int minutes : w.Minutes) {
            wanted = std::max(wanted, minutes);
            if (minutes <= std::min(kMaxMinutesWarning, at))
                held = std::max(held, minutes);
        }
        wanted = held >= 0 ? held : std::max(wanted, 0);
        const int warning = std::min({wanted, kMaxMinutesWarning, at});
        Named(count_.ExtraAlarmNames, e, w.Minutes.size() > 1);
        Named(count_.CappedNames, e, wanted > kMaxMinutesWarning);
        Named(count_.MidnightNames, e, std::min(wanted, kMaxMinutesWarning) > at);
        e.setMinutesWarning(int16_t(warning));
        e.setAlarmTime(OleDate::TimeSerial(0, at - warning, 0));
    }

    static void Named(QStringList& names, const clsEvent& e, bool changed)
    {
        if (changed)
            names.append(e.Desc());
    }

    QString Description(icalcomponent* c, Notes& notes, const QString& prefix = {})
    {
        const char* summary = icalcomponent_get_summary(c);
        QString kept =
            StorableText(prefix + QString::fromUtf8(summary ? summary : "").trimmed(), notes.Replaced);
        // The limit counts the stored line ends, two characters each, and never splits one.
        if (kept.size() > kMaxDescLength) {
            kept.truncate(kMaxDescLength);
            if (kept.endsWith(QLatin1Char('\r')))
                kept.chop(1);
            notes.Cut = true;
        }
        return kept;
    }

    int CategoryOf(icalcomponent* c) const
    {
        if (!s_.Categories)
            return 1;
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_CATEGORIES_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_CATEGORIES_PROPERTY)) {
            const char* value = icalproperty_get_categories(p);
            for (const QString& name : QString::fromUtf8(value ? value : "").split(QLatin1Char(',')))
                for (int i = 1; i < clsLayers::AllLayers; ++i)
                    if (!name.trimmed().isEmpty() &&
                        name.trimmed().compare(s_.Categories->Layer(i), Qt::CaseInsensitive) == 0)
                        return i;
        }
        return 1;
    }

    Surroundings& s_;
    Counts& count_;
    // Zones stand up to a day and some hours from local time: their stretches reach this many
    // days beyond the local ones compared.
    static constexpr long kSpareDays = 5;
    // A rule that ends beyond this many days is kept repeating: the program shows no date as far.
    static constexpr long kFarEndDays = 366;
    // Changes of a zone beyond this many days are not looked for.
    static constexpr long kFarthestChangeDays = 30 * 366;
    long today_;
    long twoYears_;
    long last_; // the last local day a rule is compared on
    ICalendarShifts::Cache shifts_;
    StepBudget budget_;
    bool ownExport_ = false;
};

// Which of a calendar's events are read: of the components of one UID, the series (or single
// event) of the highest SEQUENCE, the last of them where two are equal; a component that changes
// one date of a series is read into that series, or on its own where the file has no series of
// its UID.
struct Chosen
{
    std::vector<char> Read;       // by the events' order
    std::vector<size_t> SeriesOf; // the series a change belongs to, or npos
    struct Hash
    {
        size_t operator()(const QByteArray& uid) const { return qHash(uid); }
    };
    std::unordered_map<QByteArray, size_t, Hash> Series; // the series read for each UID
    int Superseded = 0;
};

Chosen Choose(const std::vector<Piece>& events)
{
    Chosen chosen;
    chosen.Read.assign(events.size(), 1);
    chosen.SeriesOf.assign(events.size(), size_t(-1));
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].Override || events[i].Uid.isEmpty())
            continue;
        const auto [at, added] = chosen.Series.try_emplace(events[i].Uid, i);
        if (added)
            continue;
        const bool later = events[i].Sequence >= events[at->second].Sequence;
        chosen.Read[later ? at->second : i] = 0;
        at->second = later ? i : at->second;
        ++chosen.Superseded;
    }
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].Override)
            if (const auto at = chosen.Series.find(events[i].Uid); at != chosen.Series.end()) {
                chosen.Read[i] = 0;
                chosen.SeriesOf[i] = at->second;
            }
    return chosen;
}

// One date of a series as a component of its UID changes it: the date it replaces, its new date
// unless cancelled, and its SEQUENCE.
struct DateChange
{
    icaltimetype Replaced;
    icaltimetype Moved;
    bool Cancelled = false;
    int Sequence = 0;
};

// What the components that move or cancel single dates of the calendar's series do to them: the
// date each replaces is left out, and a moved one's new date added; of two that change the same
// date, the one of the higher SEQUENCE. Those are few; each is parsed here once more, beside the
// calendar's zones.
std::unordered_map<size_t, SeriesChanges> ChangesOf(const CalendarPieces& pieces, const Chosen& chosen,
                                                    PieceParser& parser, icalcomponent* calendar, long today)
{
    std::unordered_map<size_t, std::map<qint64, DateChange>> latest; // by series, by date replaced
    QStringList dropped; // named where the event is read in its turn
    for (size_t i = 0; i < pieces.Events.size(); ++i) {
        if (chosen.SeriesOf[i] == size_t(-1))
            continue;
        Component change{parser.Parse(pieces.Events[i], dropped)};
        if (!change.c)
            continue;
        icalcomponent_add_component(calendar, change.c);
        icalproperty* id = icalcomponent_get_first_property(change.c, ICAL_RECURRENCEID_PROPERTY);
        const DateChange date{id ? icalproperty_get_datetime_with_component(id, change.c)
                                 : icaltime_null_time(),
                              StartOf(change.c), icalcomponent_get_status(change.c) == ICAL_STATUS_CANCELLED,
                              pieces.Events[i].Sequence};
        icalcomponent_remove_component(calendar, change.c);
        if (icaltime_is_null_time(date.Replaced))
            continue;
        const auto [at, added] =
            latest[chosen.SeriesOf[i]].try_emplace(qint64(MomentOf(date.Replaced)), date);
        if (!added && date.Sequence >= at->second.Sequence)
            at->second = date;
    }
    std::unordered_map<size_t, SeriesChanges> changes;
    for (const auto& [series, dates] : latest)
        for (const auto& [moment, date] : dates) {
            SeriesChanges& to = changes[series];
            to.Out.Add(date.Replaced);
            if (!date.Cancelled && !icaltime_is_null_time(date.Moved))
                to.AddIn(date.Moved);
            const std::optional<LocalStart> was = ToLocal(date.Replaced);
            const std::optional<LocalStart> now = ToLocal(date.Moved);
            to.Moved =
                to.Moved || (was && was->Day >= today) || (!date.Cancelled && now && now->Day >= today);
        }
    return changes;
}

// The last day on which one of the zones changes its offset, as far as their parts and dates say;
// a part's rule without an end repeats the same changes every year.
long LastChange(icalcomponent* calendar)
{
    QDate last;
    const auto take = [&](const icaltimetype& t) {
        if (!icaltime_is_null_time(t) && DateOf(t).isValid())
            last = std::max(last, DateOf(t));
    };
    for (icalcomponent* zone = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); zone;
         zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT))
        for (icalcomponent* part = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); part;
             part = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
            take(icalcomponent_get_dtstart(part));
            for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_RDATE_PROPERTY); p;
                 p = icalcomponent_get_next_property(part, ICAL_RDATE_PROPERTY))
                take(icalproperty_get_rdate(p).time);
            if (icalproperty* rule = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY))
                take(icalproperty_get_rrule(rule).until);
        }
    return last.isValid() && OleDate::IsValidYear(last.year()) ? long(OleDate::FromQDate(last).DayNumber())
                                                               : 0;
}

// Reads one calendar's events with its zones at hand.
void ReadCalendar(QByteArrayView text, const CalendarPieces& pieces, PieceParser& parser, EventReader& reader,
                  Result& result)
{
    // The events look their zones up in the calendar that holds them.
    Component calendar{icalcomponent_new_vcalendar()};
    for (const Piece& zone : pieces.Zones)
        if (icalcomponent* c = parser.Parse(zone, result.Count.DroppedLines))
            icalcomponent_add_component(calendar.c, c);
    reader.BeginCalendar(pieces.OwnExport, LastChange(calendar.c));
    const Chosen chosen = Choose(pieces.Events);
    result.Count.Superseded += chosen.Superseded;
    std::unordered_map<size_t, SeriesChanges> changes =
        ChangesOf(pieces, chosen, parser, calendar.c, reader.Today());
    ParsedEvents parsed(text, pieces.Events);
    QStringList passed;
    icalcomponent* c = nullptr;
    for (size_t i = 0;
         i < pieces.Events.size() && parsed.Next(c, chosen.Read[i] ? result.Count.DroppedLines : passed);
         ++i) {
        // A to-do without a due date has no day to remind of; it is no event to leave out.
        if (!c || !chosen.Read[i] ||
            (icalcomponent_isa(c) == ICAL_VTODO_COMPONENT &&
             !icalcomponent_get_first_property(c, ICAL_DUE_PROPERTY)))
            continue;
        icalcomponent_add_component(calendar.c, c);
        SeriesChanges none;
        const auto own = changes.find(i);
        auto e = reader.Read(c, own == changes.end() ? none : own->second);
        icalcomponent_remove_component(calendar.c, c);
        if (e)
            result.Events.push_back(std::move(e));
    }
}

// From this many events on, local time's offsets are read once for the file (some milliseconds).
constexpr size_t kTableEvents = 200;

} // namespace

size_t SameEventHash(const clsEvent& e)
{
    return qHashMulti(0, e.Desc(), qint64(e.DueDate().DayNumber()),
                      e.AlarmSet() ? e.DueTime().MinuteOfDay() : -1,
                      e.Recurring() ? int(e.RecurrenceType()) : -1);
}

Result Read(const QByteArray& bytes, Surroundings surroundings)
{
    Result result;
    if (bytes.size() > kMaxFileBytes) {
        result.Fault = QStringLiteral("it is larger than %1 MB").arg(kMaxFileBytes / (1024 * 1024));
        return result;
    }
    result.Fault = ShapeFault(bytes);
    if (!result.Fault.isEmpty())
        return result;
    const QByteArrayView text = QByteArrayView(bytes).sliced(bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0);
    result.Fault = CostFault(text);
    if (!result.Fault.isEmpty())
        return result;
    std::vector<CalendarPieces> calendars;
    result.Fault = SplitCalendars(text, calendars);
    if (!result.Fault.isEmpty())
        return result;
    PieceParser parser(text);
    EventReader reader(surroundings, result.Count);
    size_t events = 0;
    for (const CalendarPieces& pieces : calendars)
        events += pieces.Events.size();
    const LocalTable table(events >= kTableEvents ? reader.LocalOffsets() : nullptr);
    reader.Allow(kMaxFileSteps + qint64(events) * kStepsPerEvent);
    for (const CalendarPieces& pieces : calendars)
        ReadCalendar(text, pieces, parser, reader, result);
    result.Count.Read = int(result.Events.size());
    return result;
}

} // namespace ICalendarImport
