#pragma once
#include "ICalendarLocal.h"

#include <algorithm>
#include <libical/ical.h>
#include <optional>
#include <vector>

// The next real date of an iCalendar series: its rule stepped within the step budget, with the
// dates it leaves out and adds, its own and those other components of its UID move or cancel.
namespace ICalendarImport {

// The dates a series leaves out (its EXDATEs, and the dates of it that other components of its
// UID move or cancel), kept sorted so that each date of the series is looked up in the time of a
// search however many there are.
class Exclusions
{
public:
    void Add(const icaltimetype& t)
    {
        if (icaltime_is_null_time(t))
            return;
        days_.push_back(DayKey(t));
        if (t.is_date)
            wholeDays_.push_back(DayKey(t));
        else
            moments_.push_back(Moment(t));
        sorted_ = false;
        if (const std::optional<LocalStart> local = ToLocal(t))
            lastDay_ = std::max(lastDay_, local->Day);
    }

    // A day leaves out the dates of that day; a time, the date at that moment.
    bool Has(const icaltimetype& t)
    {
        if (days_.empty())
            return false;
        if (!sorted_) {
            for (auto* list : {&days_, &wholeDays_})
                std::sort(list->begin(), list->end());
            std::sort(moments_.begin(), moments_.end());
            sorted_ = true;
        }
        if (t.is_date)
            return std::binary_search(days_.begin(), days_.end(), DayKey(t));
        return std::binary_search(wholeDays_.begin(), wholeDays_.end(), DayKey(t)) ||
               std::binary_search(moments_.begin(), moments_.end(), Moment(t));
    }

    // The latest local day of them; 0 when there are none.
    long LastDay() const { return lastDay_; }

private:
    static int DayKey(const icaltimetype& t) { return t.year * 10000 + t.month * 100 + t.day; }
    static qint64 Moment(const icaltimetype& t) { return qint64(MomentOf(t)); }

    std::vector<int> days_;
    std::vector<int> wholeDays_;
    std::vector<qint64> moments_;
    bool sorted_ = true;
    long lastDay_ = 0;
};

// What gives a series its dates beside its rule: the dates it leaves out and those it adds (its
// RDATEs and the new dates of occurrences moved by other components of its UID).
struct SeriesChanges
{
    Exclusions Out;
    std::vector<icaltimetype> In;
    long LastInDay = 0; // the latest local day of In
    bool Moved = false; // other components move or cancel dates of it that are still to come

    void AddIn(const icaltimetype& t)
    {
        In.push_back(t);
        if (const std::optional<LocalStart> local = ToLocal(t))
            LastInDay = std::max(LastInDay, local->Day);
    }
};

// A rule's next date on or after today, none, `Unreadable` when finding it would cost more than
// the budget holds, or `Unfollowed` when libical cannot step through the rule to a date.
struct Ruled
{
    std::optional<LocalStart> Next;
    bool Unreadable = false;
    bool Unfollowed = false;
};

// The first occurrence on or after today of the series of start, RDATEs and EXDATEs included,
// and the dates other components of its UID move or cancel.
Ruled NextOccurrence(icalcomponent* c, SeriesChanges& changes, const icaltimetype& start, long today,
                     StepBudget& budget);

// The changes of a series that its own component gives: EXDATEs and RDATEs (an RDATE of a time
// without a zone takes the start's).
void OwnChanges(icalcomponent* c, const icaltimetype& start, SeriesChanges& changes);

} // namespace ICalendarImport
