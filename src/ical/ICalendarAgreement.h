#pragma once
#include "ICalendarLocal.h"
#include "events/clsEvent.h"
#include "runtime/OleDate.h"

#include <vector>

// The import's own: where the program's rule for an event parts from libical's dates of the
// event's rule in local time, date by date or from the stretches of the event's zone.
namespace ICalendarImport {

// A repetition that needs more steps than this to reach today is taken as ended: hourly rules
// from long ago would otherwise take minutes.
constexpr int kMaxSteps = 200000;

// Whether libical's iterator may start a rule near any day: a rule without a count that steps by
// days or weeks, where it lands on the rule's own dates.
bool NearStart(const icalrecurrencetype& r);

// Where IterationStart starts a rule, known before libical's iterator is built.
icaltimetype LikelyStart(const icalrecurrencetype& r, const icaltimetype& start, long today);

// A rule without a count that steps by days or less can start near today, so that an hourly rule
// of long ago is no slower than one of yesterday; a day early, as the zones may differ by up to a
// day. libical lands on wrong dates when it starts a rule of weeks of the year or of another
// calendar so, and a monthly or yearly rule costs few steps from its start.
icaltimetype IterationStart(icalrecur_iterator* it, const icalrecurrencetype& r, const icaltimetype& start,
                            long today);

// libical's dates of one rule moved into local time, those before today passed over, each step
// taken from the file's budget.
class LocalSeries
{
public:
    // One date of the rule, as libical gives it and in local time.
    struct Date
    {
        icaltimetype At;
        LocalStart Local;
    };

    LocalSeries(const icalrecurrencetype& r, const icaltimetype& start, long today, StepBudget& budget)
        : it_(icalrecur_iterator_new(r, IteratorStart(start))), zone_(start.zone), today_(today),
          budget_(budget)
    {
        from_ = it_ ? IterationStart(it_, r, start, today) : start;
        // Zone changes move a date by a day at most; dates before that are passed over unconverted.
        const QDate early = OleDate(double(today - 2)).ToQDate();
        earlyKey_ = early.year() * 10000 + early.month() * 100 + early.day();
    }
    ~LocalSeries()
    {
        if (it_)
            icalrecur_iterator_free(it_);
    }
    LocalSeries(const LocalSeries&) = delete;
    LocalSeries& operator=(const LocalSeries&) = delete;

    bool Open() const { return it_ != nullptr; }
    // Where libical starts: the rule's start, or a day before today.
    const icaltimetype& From() const { return from_; }
    int Given() const { return given_; }
    // Whether the budget (or kMaxSteps) ran out before the next date.
    bool Spent() const { return spent_; }

    // The next date on or after today; none at the rule's end or once the steps ran out.
    std::optional<Date> Next()
    {
        while (it_ && !(spent_ = given_ >= kMaxSteps || !budget_.Take(1))) {
            icaltimetype t = icalrecur_iterator_next(it_);
            if (icaltime_is_null_time(t))
                return std::nullopt;
            ++given_;
            if (t.year * 10000 + t.month * 100 + t.day < earlyKey_)
                continue;
            t.zone = zone_;
            const std::optional<LocalStart> local = ToLocal(t);
            if (local && local->Day >= today_)
                return Date{t, *local};
        }
        return std::nullopt;
    }

private:
    icalrecur_iterator* it_;
    const icaltimezone* zone_;
    long today_;
    StepBudget& budget_;
    icaltimetype from_;
    int earlyKey_ = 0;
    int given_ = 0;
    bool spent_ = false;
};

// How many dates at another time of day the closing message names for one event.
constexpr size_t kFewDates = 3;

// Where the program's rule parts from libical's dates of the event's rule in local time up to the
// day `last`: nowhere, at another time of day on some dates, or on other dates. Where zones
// change their offsets on other days than each other, the program's one local time is an hour
// off for some weeks, and a time near midnight moves to another day.
struct Agreement
{
    bool SameDates = true;
    std::vector<LocalStart> OtherTimes; // libical's dates at another time, the first kFewDates
    bool More = false;                  // more than those
};

// Where the program's rule `ours`, its local minute `minute`, parts from libical's dates up to
// the day `last`.
Agreement Compare(LocalSeries& theirs, clsEvent ours, const std::optional<int>& minute, long last,
                  OleDate now);

// The program's rule where it must stand against libical's dates: its copy before any date was
// worked out, the days the zone's dates move by to local ones, and the zone's time of day.
struct RuleInZone
{
    const clsEvent& Pattern;
    long FirstDay = 0;                 // the local day of the rule's start
    long Shift = 0;                    // local day less the zone's day, at the start
    ICalendarShifts::Seconds Second{}; // the zone's time of day of every date
    std::optional<int> Minute;         // the local minute of the day at the start
    // The file's rule and start where libical's iterator may start near any day (a rule of days
    // or weeks without a count), else none.
    const icalrecurrencetype* Rule = nullptr;
    icaltimetype Start{};
};

// What Compare finds, from the stretches of the zone in which local time stands at one distance
// from the zone's; none when they cannot tell.
std::optional<Agreement> CompareByStretches(const ICalendarShifts::ZoneStretches& zone,
                                            const ICalendarShifts::Cache& span, const RuleInZone& rule,
                                            long today, long last, OleDate now);

// The dates of OtherTimes as the closing message names them.
QString OtherTimesText(const Agreement& a);

} // namespace ICalendarImport
