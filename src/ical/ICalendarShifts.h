#pragma once
#include <QtGlobal>
#include <optional>
#include <unordered_map>
#include <vector>

struct _icaltimezone;

// How far local time stands from the wall clock of an event's zone, stretch by stretch over the days
// an import compares: libical's own reading of the zone's wall times, then Qt's of local time.
namespace ICalendarShifts {

constexpr qint64 kDaySeconds = 24 * 60 * 60;

// A time as seconds from the program's day 0 (30 December 1899): day number times a day's seconds
// plus the second of the day, whether of a zone's wall clock, of local time or of UTC.
using Seconds = qint64;

// The day a time lies on.
qint64 DayOf(Seconds at);

// From Begin on (up to the next stretch, or the end of the days asked for), local time is the
// zone's wall time less Shift seconds.
struct Stretch
{
    Seconds Begin = 0;
    qint64 Shift = 0;
};

// A value that holds over a span of time from Begin on.
struct Step
{
    Seconds Begin = 0;
    qint64 Value = 0;
};

// Local time's offset from UTC over the UTC days [firstDay, lastDay], read through Qt as the
// import's conversions read it.
class LocalOffsets
{
public:
    LocalOffsets(long firstDay, long lastDay);
    bool Known() const { return !steps_.empty(); }
    // The offset in seconds at a UTC time inside the days.
    qint64 At(Seconds utc) const;
    bool Covers(Seconds utc) const { return Known() && utc >= steps_.front().Begin && utc < end_; }
    // Whether local time shows the wall time `local` at a UTC time inside the days: false where
    // the clocks skip it, or where the days do not reach it.
    bool Shows(Seconds local) const;
    const std::vector<Step>& Steps() const { return steps_; }

private:
    std::vector<Step> steps_;
    Seconds end_ = 0;
};

// A zone's wall time against local time over some days.
struct ZoneStretches
{
    std::vector<Stretch> Stretches;
    // The wall times the zone skips when it moves its clocks on, each [Begin, end): libical's
    // iterator moves a date there, and the one after it, to a later time of day.
    std::vector<std::pair<Seconds, Seconds>> Gaps;
};

// Whether the zone skips the wall time `wall` (or libical cannot read it).
bool Skips(const _icaltimezone* zone, Seconds wall);

// How far local time stands behind the zone's wall time `wall`.
qint64 ShiftAt(const ZoneStretches& zone, Seconds wall);

// The stretches of the zone's wall days [firstDay, lastDay] against local time; none when a time in
// them cannot be converted, or when they change more often than a real zone does.
std::optional<ZoneStretches> StretchesOf(const _icaltimezone* zone, long firstDay, long lastDay,
                                         const LocalOffsets& local);

// The stretches of each zone one calendar's events use, each worked out once.
class Cache
{
public:
    // Wall days from `firstDay` to `lastDay` of every zone.
    Cache(long firstDay, long lastDay) : first_(firstDay), last_(lastDay) {}
    // The zone's stretches, or nullptr when they cannot be known.
    const ZoneStretches* Of(const _icaltimezone* zone);
    // Local time's offsets from two years before the first day to the last, read once; none when
    // Qt cannot read them.
    const LocalOffsets* Local();
    // A calendar's zones are freed with it, and another's may come at the same address.
    void Forget() { zones_.clear(); }
    long FirstDay() const { return first_; }
    long LastDay() const { return last_; }

private:
    long first_;
    long last_;
    std::optional<LocalOffsets> local_;
    std::unordered_map<const _icaltimezone*, std::optional<ZoneStretches>> zones_;
};

} // namespace ICalendarShifts
