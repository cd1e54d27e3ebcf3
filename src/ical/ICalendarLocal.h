#pragma once
#include "ICalendarImport.h"
#include "ICalendarShifts.h"

#include <QDate>
#include <libical/ical.h>
#include <optional>

// The import's own: libical's times as local days and minutes, and what the repetitions of one
// file may still cost libical's iterator.
namespace ICalendarImport {

// A start moved into local time: the day, and the minute of the day unless all-day.
struct LocalStart
{
    long Day = 0;
    std::optional<int> Minute;
};

inline QDate DateOf(const icaltimetype& t)
{
    return QDate(t.year, t.month, t.day);
}

inline bool ListEmpty(const short* list)
{
    return list[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

// How many values one of a rule's BY lists holds.
inline int ListSize(const short* list, int capacity)
{
    int n = 0;
    while (n < capacity && list[n] != ICAL_RECURRENCE_ARRAY_MAX)
        ++n;
    return n;
}

// The moment of a zone's time as RFC 5545 reads it: a time the clocks skip with the offset before
// the change, a time they pass twice at its first; a floating time or a date as if in UTC.
time_t MomentOf(const icaltimetype& t);

// The start libical's iterator is given: a time the clocks skip as a floating one, as libical
// would move it, and every date after it, to the time after the change; the dates' zone is put
// back on each.
icaltimetype IteratorStart(const icaltimetype& start);

// Floating times and dates stay as they are; times of a zone (UTC included) move into local time.
std::optional<LocalStart> ToLocal(const icaltimetype& t);

// Puts local time's offsets where ToLocal finds them for the reading of one file, so that a time
// is not put in local time through the C library's zone reading (a look at the zone file each
// time); with none, ToLocal asks the C library.
class LocalTable
{
public:
    explicit LocalTable(const ICalendarShifts::LocalOffsets* offsets);
    ~LocalTable();
    LocalTable(const LocalTable&) = delete;
    LocalTable& operator=(const LocalTable&) = delete;
};

// What the file's rules may still cost libical's iterator, shared by all its events.
class StepBudget
{
public:
    explicit StepBudget(qint64 steps = kMaxFileSteps) : left_(steps) {}

    bool Take(qint64 steps)
    {
        if (steps > left_)
            return false;
        left_ -= steps;
        return true;
    }

private:
    qint64 left_;
};

} // namespace ICalendarImport
