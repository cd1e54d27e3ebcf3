#include "ICalendarShifts.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <libical/ical.h>

namespace ICalendarShifts {

namespace {

// Zones change their clocks weeks apart; an hour between readings finds every change of a real
// zone, and halving the hour finds its second.
constexpr qint64 kReadEvery = 60 * 60;
// More changes than this in two years is no zone worth the shortcut: its events are compared
// date by date instead.
constexpr size_t kMostSteps = 200;
// The program's day 0 as a Julian day, and 1 January 1970 as a day number.
constexpr qint64 kJulianOfDayZero = 2415019;
constexpr qint64 kUnixDay = 25569;

// The last of the steps (or stretches) that begins at or before `at`, or the first.
template <typename T> const T& StepAt(const std::vector<T>& steps, Seconds at)
{
    auto after =
        std::upper_bound(steps.begin(), steps.end(), at, [](Seconds t, const T& s) { return t < s.Begin; });
    return after == steps.begin() ? *after : *std::prev(after);
}

// The value `read` gives over [from, to), as the steps where it changes.
template <typename Read> std::optional<std::vector<Step>> StepsOf(const Read& read, Seconds from, Seconds to)
{
    std::optional<qint64> value = read(from);
    if (!value)
        return std::nullopt;
    std::vector<Step> steps{{from, *value}};
    for (Seconds at = from; at < to;) {
        const Seconds next = std::min(at + kReadEvery, to);
        const std::optional<qint64> ahead = read(next);
        if (!ahead)
            return std::nullopt;
        if (*ahead == steps.back().Value) {
            at = next;
            continue;
        }
        // The old value holds at `low`, a new one at `high`: halved down to the second of change.
        Seconds low = at, high = next;
        std::optional<qint64> changed = ahead;
        while (high - low > 1) {
            const Seconds middle = low + (high - low) / 2;
            const std::optional<qint64> seen = read(middle);
            if (!seen)
                return std::nullopt;
            if (*seen == steps.back().Value)
                low = middle;
            else
                high = middle, changed = seen;
        }
        steps.push_back({high, *changed});
        if (steps.size() > kMostSteps)
            return std::nullopt;
        at = high;
    }
    return steps;
}

// The zone's wall time less the UTC time libical makes of it.
std::optional<qint64> WallOffset(const _icaltimezone* zone, Seconds wall)
{
    const qint64 day = DayOf(wall);
    const qint64 second = wall - day * kDaySeconds;
    const QDate date = QDate::fromJulianDay(day + kJulianOfDayZero);
    icaltimetype t = icaltime_null_time();
    t.year = date.year(), t.month = date.month(), t.day = date.day();
    t.hour = int(second / 3600), t.minute = int(second / 60 % 60), t.second = int(second % 60);
    t.zone = zone;
    const time_t utc = icaltime_as_timet_with_zone(t, zone);
    if (utc == 0)
        return std::nullopt;
    return wall - (qint64(utc) + kUnixDay * kDaySeconds);
}

// The wall time libical makes of the UTC time it makes of a wall time, less that wall time: not 0
// where the zone skips the wall time.
std::optional<qint64> WallRoundTrip(const _icaltimezone* zone, Seconds wall)
{
    const std::optional<qint64> offset = WallOffset(zone, wall);
    if (!offset)
        return std::nullopt;
    const icaltimetype back = icaltime_from_timet_with_zone(time_t(wall - *offset - kUnixDay * kDaySeconds),
                                                            0, const_cast<_icaltimezone*>(zone));
    const QDate date(back.year, back.month, back.day);
    if (!date.isValid())
        return std::nullopt;
    return (date.toJulianDay() - kJulianOfDayZero) * kDaySeconds + back.hour * 3600 + back.minute * 60 +
           back.second - wall;
}

// Local time less UTC, as Qt gives the local date and time of a UTC time.
std::optional<qint64> LocalOffset(Seconds utc)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(utc - kUnixDay * kDaySeconds);
    if (!local.isValid())
        return std::nullopt;
    const qint64 day = local.date().toJulianDay() - kJulianOfDayZero;
    return day * kDaySeconds + local.time().msecsSinceStartOfDay() / 1000 - utc;
}

void Add(std::vector<Stretch>& stretches, Seconds begin, qint64 shift)
{
    if (stretches.empty() || stretches.back().Shift != shift)
        stretches.push_back({begin, shift});
}

} // namespace

qint64 DayOf(Seconds at)
{
    return at >= 0 ? at / kDaySeconds : -((-at + kDaySeconds - 1) / kDaySeconds);
}

bool Skips(const _icaltimezone* zone, Seconds wall)
{
    return WallRoundTrip(zone, wall).value_or(1) != 0;
}

qint64 ShiftAt(const ZoneStretches& zone, Seconds wall)
{
    return StepAt(zone.Stretches, wall).Shift;
}

LocalOffsets::LocalOffsets(long firstDay, long lastDay)
{
    end_ = (lastDay + 1) * kDaySeconds;
    if (auto steps = StepsOf(LocalOffset, firstDay * kDaySeconds, end_))
        steps_ = std::move(*steps);
}

qint64 LocalOffsets::At(Seconds utc) const
{
    return StepAt(steps_, utc).Value;
}

bool LocalOffsets::Shows(Seconds local) const
{
    for (const Step& s : steps_)
        if (Covers(local - s.Value) && At(local - s.Value) == s.Value)
            return true;
    return false;
}

std::optional<ZoneStretches> StretchesOf(const _icaltimezone* zone, long firstDay, long lastDay,
                                         const LocalOffsets& local)
{
    const Seconds from = firstDay * kDaySeconds, to = (lastDay + 1) * kDaySeconds;
    const auto walls = StepsOf([zone](Seconds wall) { return WallOffset(zone, wall); }, from, to);
    const auto trips = StepsOf([zone](Seconds wall) { return WallRoundTrip(zone, wall); }, from, to);
    if (!walls || !trips)
        return std::nullopt;
    ZoneStretches shifts;
    for (size_t i = 0; i < trips->size(); ++i)
        if ((*trips)[i].Value != 0)
            shifts.Gaps.push_back({(*trips)[i].Begin, i + 1 < trips->size() ? (*trips)[i + 1].Begin : to});
    // Over one of the zone's steps the wall time is UTC plus its offset, so local time changes
    // where UTC crosses one of local time's steps.
    for (size_t i = 0; i < walls->size(); ++i) {
        const Seconds begin = (*walls)[i].Begin;
        const Seconds end = i + 1 < walls->size() ? (*walls)[i + 1].Begin : to;
        const qint64 offset = (*walls)[i].Value;
        Add(shifts.Stretches, begin, offset - local.At(begin - offset));
        for (const Step& s : local.Steps())
            if (s.Begin + offset > begin && s.Begin + offset < end)
                Add(shifts.Stretches, s.Begin + offset, offset - s.Value);
    }
    return shifts;
}

const ZoneStretches* Cache::Of(const _icaltimezone* zone)
{
    auto [at, added] = zones_.try_emplace(zone);
    if (added)
        if (const LocalOffsets* local = Local())
            at->second = StretchesOf(zone, first_, last_, *local);
    return at->second ? &*at->second : nullptr;
}

const LocalOffsets* Cache::Local()
{
    // A zone stands at most a day and some hours from local time; the starts of the events read
    // lie mostly in the years before.
    if (!local_)
        local_.emplace(first_ - 2 * 366, last_ + 2);
    return local_->Known() ? &*local_ : nullptr;
}

} // namespace ICalendarShifts
