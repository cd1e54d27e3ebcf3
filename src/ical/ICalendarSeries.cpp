#include "ICalendarSeries.h"

#include "ICalendarAgreement.h"

#include <QDate>

namespace ICalendarImport {

namespace {

bool Better(const std::optional<LocalStart>& candidate, const std::optional<LocalStart>& best)
{
    return candidate &&
           (!best || candidate->Day < best->Day ||
            (candidate->Day == best->Day && candidate->Minute.value_or(0) < best->Minute.value_or(0)));
}

bool SubDaily(const icalrecurrencetype& r)
{
    return r.freq == ICAL_SECONDLY_RECURRENCE || r.freq == ICAL_MINUTELY_RECURRENCE ||
           r.freq == ICAL_HOURLY_RECURRENCE;
}

// How many of the parts that pick days, months or weeks the rule has.
int DayFilters(const icalrecurrencetype& r)
{
    return int(!ListEmpty(r.by_month)) + int(!ListEmpty(r.by_week_no)) + int(!ListEmpty(r.by_year_day)) +
           int(!ListEmpty(r.by_month_day)) + int(!ListEmpty(r.by_day)) + int(!ListEmpty(r.by_set_pos));
}

bool Listed(const short* list, int capacity, int value)
{
    for (int i = 0; i < capacity && list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        if (list[i] == value)
            return true;
    return false;
}

// Whether a day passes the rule's parts that pick days: months, days of the month and of the year,
// and weekdays with their place in the month (or in the year, for a yearly rule without months).
bool DayPasses(const icalrecurrencetype& r, const QDate& d)
{
    const int fromEnd = d.daysInMonth() - d.day() + 1;
    const int yearFromEnd = d.daysInYear() - d.dayOfYear() + 1;
    if (!ListEmpty(r.by_month) && !Listed(r.by_month, ICAL_BY_MONTH_SIZE, d.month()))
        return false;
    if (!ListEmpty(r.by_month_day) && !Listed(r.by_month_day, ICAL_BY_MONTHDAY_SIZE, d.day()) &&
        !Listed(r.by_month_day, ICAL_BY_MONTHDAY_SIZE, -fromEnd))
        return false;
    if (!ListEmpty(r.by_year_day) && !Listed(r.by_year_day, ICAL_BY_YEARDAY_SIZE, d.dayOfYear()) &&
        !Listed(r.by_year_day, ICAL_BY_YEARDAY_SIZE, -yearFromEnd))
        return false;
    if (ListEmpty(r.by_day))
        return true;
    const bool inYear = r.freq == ICAL_YEARLY_RECURRENCE && ListEmpty(r.by_month);
    const int place = ((inYear ? d.dayOfYear() : d.day()) - 1) / 7 + 1;
    const int placeFromEnd = ((inYear ? yearFromEnd : fromEnd) - 1) / 7 + 1;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        const int position = icalrecurrencetype_day_position(r.by_day[i]);
        if (int(icalrecurrencetype_day_day_of_week(r.by_day[i])) == d.dayOfWeek() % 7 + 1 &&
            (position == 0 || position == place || position == -placeFromEnd))
            return true;
    }
    return false;
}

// Whether the parts that pick days let no day pass (day 30 of February): libical would look for
// one up to its last year, step by step. Days, months and weekdays repeat every 28 years until
// 2100, so those years answer for all.
bool NoDayPasses(const icalrecurrencetype& r, StepBudget& budget)
{
    const QDate first(2001, 1, 1);
    for (QDate d = first; d.year() <= 2028; d = d.addDays(1))
        if (DayPasses(r, d)) {
            budget.Take(first.daysTo(d) / 16);
            return false;
        }
    budget.Take(10227 / 16);
    return true;
}

// Whether a monthly or yearly rule of whole days picks its dates by places in a set that no month
// (or year) fills so far (the second of the Mondays that fall on the 1st): libical would look for
// one up to its last year inside one call. Days and weekdays repeat every 28 years until 2100.
bool NoSetPasses(const icalrecurrencetype& r, StepBudget& budget)
{
    const bool monthly = r.freq == ICAL_MONTHLY_RECURRENCE;
    if (ListEmpty(r.by_set_pos) || (!monthly && r.freq != ICAL_YEARLY_RECURRENCE) || !ListEmpty(r.by_hour) ||
        !ListEmpty(r.by_minute) || !ListEmpty(r.by_second) || !ListEmpty(r.by_week_no) || r.rscale)
        return false;
    budget.Take(10227 / 16);
    int most = 0, count = 0;
    for (QDate d(2001, 1, 1); d.year() <= 2028; d = d.addDays(1)) {
        count += DayPasses(r, d) ? 1 : 0;
        const QDate next = d.addDays(1);
        if (monthly ? next.month() != d.month() : next.year() != d.year())
            most = std::max(most, count), count = 0;
    }
    for (int i = 0; i < ICAL_BY_SETPOS_SIZE && r.by_set_pos[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        if (std::abs(r.by_set_pos[i]) <= most)
            return false;
    return true;
}

// Whether a day lies in one of the rule's weeks of the year; true where its weeks do not begin on
// Monday, as QDate counts them.
bool WeekPasses(const icalrecurrencetype& r, const QDate& d)
{
    return ListEmpty(r.by_week_no) || r.week_start != ICAL_MONDAY_WEEKDAY ||
           Listed(r.by_week_no, ICAL_BY_WEEKNO_SIZE, d.weekNumber());
}

// A yearly rule that picks whole days by weeks of the year and nothing finer: its dates are the
// days that pass its parts, which libical misses or misplaces (a first week that begins in
// December, a week without weekdays named), so they are found day by day here.
bool DaysOfWeeks(const icalrecurrencetype& r)
{
    bool positions = false;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        positions = positions || icalrecurrencetype_day_position(r.by_day[i]) != 0;
    return !ListEmpty(r.by_week_no) && r.freq == ICAL_YEARLY_RECURRENCE && r.interval == 1 && r.count == 0 &&
           !r.rscale && r.week_start == ICAL_MONDAY_WEEKDAY && !positions && ListEmpty(r.by_set_pos) &&
           ListEmpty(r.by_hour) && ListEmpty(r.by_minute) && ListEmpty(r.by_second);
}

// The first day of DaysOfWeeks' rule on or after today: every week number comes round within six
// years, so 30 years without one mean the rule has none.
Ruled NextOfWeeks(SeriesChanges& changes, const icalrecurrencetype& r, const icaltimetype& start, long today,
                  StepBudget& budget)
{
    const QDate from = std::max(DateOf(start), OleDate(double(today - 1)).ToQDate());
    const QDate until = icaltime_is_null_time(r.until) ? from.addYears(30) : DateOf(r.until);
    const QDate last = std::min(until, from.addYears(30));
    budget.Take(std::max(from.daysTo(last), qint64(0)) / 16);
    for (QDate d = from; d <= last; d = d.addDays(1)) {
        if (!DayPasses(r, d) || !WeekPasses(r, d))
            continue;
        icaltimetype t = start;
        t.year = d.year(), t.month = d.month(), t.day = d.day();
        const std::optional<LocalStart> local = ToLocal(t);
        if (local && local->Day >= today && !changes.Out.Has(t))
            return {local};
    }
    return {};
}

// Whether libical ended a rule before its end: one without count or end date never ends, and one
// with a count ends after that many dates.
bool EndedEarly(const icalrecurrencetype& r, int given)
{
    return r.count != 0 ? given < r.count : icaltime_is_null_time(r.until);
}

// libical's iterator crashes on a week counted back 53 weeks from a year's end.
bool WeekFromTheEnd(const icalrecurrencetype& r)
{
    for (int i = 0; i < ICAL_BY_WEEKNO_SIZE && r.by_week_no[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        if (r.by_week_no[i] < 0)
            return true;
    return false;
}

// The iterator's steps from `from` to two days past today for a rule finer than a day: it steps
// through every second, minute or hour between, whether it matches or not.
qint64 SubDailySteps(const icalrecurrencetype& r, const icaltimetype& from, long today)
{
    const qint64 unit = r.freq == ICAL_SECONDLY_RECURRENCE   ? 1
                        : r.freq == ICAL_MINUTELY_RECURRENCE ? 60
                                                             : 3600;
    const long fromDay = OleDate::FromQDate(DateOf(from)).DayNumber();
    const qint64 seconds = qint64(std::max(0L, today + 2 - fromDay)) * 86400;
    return seconds / (unit * std::max<qint64>(r.interval, 1)) + 1;
}

// Whether libical may step long inside one call, and the steps a search for today takes; false
// when they are more than the budget holds.
bool Affordable(const icalrecurrencetype& r, const icaltimetype& from, long today, StepBudget& budget)
{
    if (SubDaily(r) && !budget.Take(std::min<qint64>(SubDailySteps(r, from, today), kMaxFileSteps + 1)))
        return false;
    // Positions in a set and week numbers together with other parts may match rarely or never,
    // which NoDayPasses cannot tell: one call may then step to libical's last year, as long as
    // this many steps.
    constexpr qint64 kFarSearch = 200000;
    const bool unsure = !ListEmpty(r.by_set_pos) || !ListEmpty(r.by_week_no);
    return DayFilters(r) < 2 || !unsure || budget.Take(kFarSearch);
}

Ruled NextOfRule(icalcomponent* c, SeriesChanges& changes, const icaltimetype& start, long today,
                 StepBudget& budget)
{
    icalproperty* rule = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY);
    if (!rule)
        return {};
    const icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
    if (WeekFromTheEnd(recurrence))
        return {std::nullopt, true};
    // A rule finer than a day that picks days steps through every second (or minute) of the
    // years between its matches, all inside one call.
    if (SubDaily(recurrence) && DayFilters(recurrence) > 0)
        return {std::nullopt, true};
    // A rule that can never match gives no date besides the start.
    if (DayFilters(recurrence) > 1 && (NoDayPasses(recurrence, budget) || NoSetPasses(recurrence, budget)))
        return {};
    if (DaysOfWeeks(recurrence))
        return NextOfWeeks(changes, recurrence, start, today, budget);
    // Asked before libical builds its iterator, which for some rules costs as much as its steps.
    if (!Affordable(recurrence, LikelyStart(recurrence, start, today), today, budget))
        return {std::nullopt, true};
    LocalSeries series(recurrence, start, today, budget);
    if (!series.Open())
        return {std::nullopt, false, true};
    Ruled ruled;
    std::optional<LocalSeries::Date> date;
    while ((date = series.Next()) && changes.Out.Has(date->At)) {
    }
    if (series.Spent())
        return {std::nullopt, true};
    if (!date)
        return {std::nullopt, false, EndedEarly(recurrence, series.Given())};
    ruled.Next = date->Local;
    // A date of a rule of weeks that is no day of its weeks is libical's mistake.
    ruled.Unfollowed = !WeekPasses(recurrence, DateOf(date->At));
    return ruled;
}

} // namespace

// The first occurrence on or after today of the series of start, RDATEs and EXDATEs included,
// and the dates other components of its UID move or cancel.
Ruled NextOccurrence(icalcomponent* c, SeriesChanges& changes, const icaltimetype& start, long today,
                     StepBudget& budget)
{
    Ruled best;
    const std::optional<LocalStart> first = ToLocal(start);
    if (first && first->Day >= today && !changes.Out.Has(start))
        best.Next = first;
    const Ruled ruled = NextOfRule(c, changes, start, today, budget);
    if (ruled.Unreadable || ruled.Unfollowed)
        return ruled;
    if (Better(ruled.Next, best.Next))
        best.Next = ruled.Next;
    for (const icaltimetype& t : changes.In) {
        const std::optional<LocalStart> local = ToLocal(t);
        if (local && local->Day >= today && Better(local, best.Next))
            best.Next = local;
    }
    return best;
}

// The changes of a series that its own component gives: EXDATEs and RDATEs (an RDATE of a time
// without a zone takes the start's).
void OwnChanges(icalcomponent* c, const icaltimetype& start, SeriesChanges& changes)
{
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY))
        changes.Out.Add(icalproperty_get_exdate(p));
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
        icaltimetype t = icaltime_is_null_time(value.time) ? value.period.start : value.time;
        if (!t.zone && !t.is_date && !icaltime_is_utc(t))
            t.zone = start.zone;
        changes.AddIn(t);
    }
}

} // namespace ICalendarImport
