#include "ICalendarAgreement.h"

#include <map>

namespace ICalendarImport {

namespace {

// libical's dates by the zone's day, each in local time.
using ZoneDates = std::map<long, LocalStart>;

// The local day and minute of the zone's time of day on a day where local time stands `shift`
// seconds behind the zone's.
LocalStart MovedBy(ICalendarShifts::Seconds second, qint64 shift)
{
    const qint64 local = second - shift;
    const qint64 days = ICalendarShifts::DayOf(local);
    return {long(days), int((local - days * ICalendarShifts::kDaySeconds) / 60)};
}

// What Compare finds, from the stretches in which local time stands at one distance from the
// zone's: the dates of the program's rule whose zone's day lies in a stretch at another distance
// than the start's are at another time there, or on another day. Needs the rule's dates in the zone
// to be its local ones moved by the start's days, as for a floating time; none when the stretches
// do not reach far enough.
class StretchCompare
{
public:
    StretchCompare(const ICalendarShifts::ZoneStretches& zone, const ICalendarShifts::Cache& span,
                   const RuleInZone& rule, long today, long last, OleDate now)
        : zone_(zone), stretches_(zone.Stretches), gaps_(zone.Gaps), span_(span), rule_(rule), today_(today),
          last_(last), now_(now)
    {
    }

    std::optional<Agreement> Run()
    {
        if (!Reaches(rule_.Shift))
            return std::nullopt;
        if (InGap()) {
            ZoneDates dates;
            if (!rule_.Rule || !GapDates(dates))
                return std::nullopt;
            return DateByDate(dates);
        }
        Agreement a;
        // Dates on other days first: one of them ends the comparison, however many other times.
        for (const bool otherDays : {true, false})
            for (size_t i = 0; i < stretches_.size(); ++i) {
                const LocalStart at = MovedBy(rule_.Second, stretches_[i].Shift);
                if ((at.Day != rule_.Shift) != otherDays || (!otherDays && at.Minute == rule_.Minute))
                    continue;
                if (!Reaches(at.Day))
                    return std::nullopt;
                const auto [from, to] = ZoneDays(i);
                // A date on another day counts where it is in the program's days or in libical's.
                if (otherDays && Dates(std::max(from, today_ - std::max(rule_.Shift, at.Day)),
                                       std::min(to, last_ - std::min(rule_.Shift, at.Day)), nullptr, at))
                    return DateByDate();
                if (!otherDays && !a.More)
                    Dates(std::max(from, today_ - at.Day), std::min(to, last_ - at.Day), &a, at);
            }
        return a;
    }

private:
    // Compare itself, with libical's dates put in local time by the stretches: a date moved to
    // another day may still be one of the program's where the dates come close together.
    Agreement DateByDate(const ZoneDates& libicals = {}) const
    {
        using ICalendarShifts::kDaySeconds;
        std::vector<LocalStart> theirs;
        std::vector<long> ours;
        clsEvent rule = rule_.Pattern;
        for (bool more = rule.CalcNextAfterDate(OleDate(double(std::max(today_ - 3, rule_.FirstDay))), now_);
             more && rule.DueDate().DayNumber() <= last_ + 3;
             more = rule.CalcNextAfterDate(rule.DueDate().AddDays(1), now_)) {
            const long day = rule.DueDate().DayNumber();
            const long zoneDay = day - rule_.Shift;
            const LocalStart at =
                MovedBy(rule_.Second, ICalendarShifts::ShiftAt(zone_, zoneDay * kDaySeconds + rule_.Second));
            const auto given = libicals.find(zoneDay);
            const LocalStart local =
                given != libicals.end() ? given->second : LocalStart{zoneDay + at.Day, at.Minute};
            if (local.Day >= today_ && (theirs.empty() || theirs.back().Day <= last_))
                theirs.push_back(local);
            if (day >= today_ && day <= last_)
                ours.push_back(day);
        }
        if (!theirs.empty() && theirs.back().Day > last_)
            theirs.pop_back();
        Agreement a;
        a.SameDates = theirs.size() == ours.size();
        for (size_t i = 0; a.SameDates && i < theirs.size(); ++i) {
            a.SameDates = theirs[i].Day == ours[i];
            if (theirs[i].Minute != rule_.Minute) {
                a.More = a.OtherTimes.size() == kFewDates;
                if (!a.More)
                    a.OtherTimes.push_back(theirs[i]);
            }
        }
        return a;
    }

    // Whether the stretches hold every zone's day that local days from today to the last one
    // moved by `days` come from, with days to spare.
    bool Reaches(long days) const
    {
        return today_ - days - 3 >= span_.FirstDay() && last_ - days + 3 <= span_.LastDay();
    }

    // libical's own dates from a week before each day the zone skips the rule's time of day to the
    // third date after it, where its iterator moves them its own way; false where they are not the
    // program's dates.
    // A start in a skipped time moves every date, and so does a start near today on a day that
    // skips it: those only libical's stepping tells.
    bool GapDates(ZoneDates& dates) const
    {
        const long startDay = OleDate::FromQDate(DateOf(rule_.Start)).DayNumber();
        if (ICalendarShifts::Skips(rule_.Start.zone, startDay * ICalendarShifts::kDaySeconds + rule_.Second))
            return false;
        for (const auto& [begin, end] : gaps_) {
            const auto [from, to] = ZoneDays(begin, end);
            if (from <= today_ - 1 && today_ - 1 <= to)
                return false;
            if (from <= to && !AroundGap(from - 8, to, dates))
                return false;
        }
        return true;
    }

    bool AroundGap(long from, long to, ZoneDates& dates) const
    {
        using ICalendarShifts::kDaySeconds;
        icalrecur_iterator* it = icalrecur_iterator_new(*rule_.Rule, rule_.Start);
        if (!it)
            return false;
        icaltimetype near = rule_.Start;
        const QDate day = OleDate(double(from)).ToQDate();
        near.year = day.year(), near.month = day.month(), near.day = day.day();
        if (icaltime_compare(near, rule_.Start) > 0)
            icalrecur_iterator_set_start(it, near);
        std::vector<long> given;
        int after = 0;
        for (int steps = 0; after < 3 && steps < 100; ++steps) {
            const icaltimetype t = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(t))
                break;
            const long zoneDay = OleDate::FromQDate(DateOf(t)).DayNumber();
            const ICalendarShifts::Seconds second = t.hour * 3600 + t.minute * 60 + t.second;
            const LocalStart at =
                MovedBy(second, ICalendarShifts::ShiftAt(zone_, zoneDay * kDaySeconds + second));
            if (zoneDay >= from)
                given.push_back(zoneDay), dates[zoneDay] = {zoneDay + at.Day, at.Minute};
            after += zoneDay > to ? 1 : 0;
        }
        icalrecur_iterator_free(it);
        return after == 3 && given == OursFrom(std::max(from, rule_.FirstDay - rule_.Shift), given.back());
    }

    // The zone's days of the program's dates whose zone's days lie in [from, to].
    std::vector<long> OursFrom(long from, long to) const
    {
        std::vector<long> days;
        clsEvent ours = rule_.Pattern;
        for (bool more = ours.CalcNextAfterDate(OleDate(double(from + rule_.Shift)), now_);
             more && ours.DueDate().DayNumber() - rule_.Shift <= to;
             more = ours.CalcNextAfterDate(ours.DueDate().AddDays(1), now_))
            days.push_back(ours.DueDate().DayNumber() - rule_.Shift);
        return days;
    }

    // Whether the zone skips the rule's time of day on some day: libical's iterator then moves
    // dates in ways only its own steps tell.
    bool InGap() const
    {
        for (const auto& [begin, end] : gaps_)
            if (const auto [from, to] = ZoneDays(begin, end); from <= to)
                return true;
        return false;
    }

    // The zone's days whose time of day falls in stretch i.
    std::pair<long, long> ZoneDays(size_t i) const
    {
        return ZoneDays(stretches_[i].Begin, i + 1 < stretches_.size()
                                                 ? stretches_[i + 1].Begin
                                                 : (span_.LastDay() + 1) * ICalendarShifts::kDaySeconds);
    }

    // The zone's days whose time of day falls in [begin, end).
    std::pair<long, long> ZoneDays(ICalendarShifts::Seconds begin, ICalendarShifts::Seconds end) const
    {
        using ICalendarShifts::DayOf;
        return {long(DayOf(begin - rule_.Second - 1)) + 1, long(DayOf(end - rule_.Second - 1))};
    }

    // Whether the program's rule has a date whose zone's day lies in [from, to]; with `noted`,
    // its dates there at the time of day `at` are noted as Compare notes them.
    bool Dates(long from, long to, Agreement* noted, const LocalStart& at) const
    {
        if (from > to)
            return false;
        clsEvent ours = rule_.Pattern;
        const long first = std::max(from + rule_.Shift, rule_.FirstDay);
        for (bool more = ours.CalcNextAfterDate(OleDate(double(first)), now_); more;
             more = ours.CalcNextAfterDate(ours.DueDate().AddDays(1), now_)) {
            const long day = ours.DueDate().DayNumber() - rule_.Shift;
            if (day > to)
                return false;
            if (!noted)
                return true;
            noted->More = noted->OtherTimes.size() == kFewDates;
            if (noted->More)
                return true;
            noted->OtherTimes.push_back({day + at.Day, at.Minute});
        }
        return false;
    }

    const ICalendarShifts::ZoneStretches& zone_;
    const std::vector<ICalendarShifts::Stretch>& stretches_;
    const std::vector<std::pair<ICalendarShifts::Seconds, ICalendarShifts::Seconds>>& gaps_;
    const ICalendarShifts::Cache& span_;
    const RuleInZone& rule_;
    long today_;
    long last_;
    OleDate now_;
};

} // namespace

bool NearStart(const icalrecurrencetype& r)
{
    return r.count == 0 && r.freq <= ICAL_WEEKLY_RECURRENCE && !r.rscale && ListEmpty(r.by_week_no);
}

icaltimetype LikelyStart(const icalrecurrencetype& r, const icaltimetype& start, long today)
{
    if (!NearStart(r))
        return start;
    const QDate from = OleDate(double(today - 1)).ToQDate();
    icaltimetype near = start;
    near.year = from.year();
    near.month = from.month();
    near.day = from.day();
    return icaltime_compare(near, start) <= 0 ? start : near;
}

icaltimetype IterationStart(icalrecur_iterator* it, const icalrecurrencetype& r, const icaltimetype& start,
                            long today)
{
    const icaltimetype from = LikelyStart(r, start, today);
    if (icaltime_compare(from, start) != 0)
        icalrecur_iterator_set_start(it, from);
    return from;
}

Agreement Compare(LocalSeries& theirs, clsEvent ours, const std::optional<int>& minute, long last,
                  OleDate now)
{
    Agreement a;
    bool oursLeft = true;
    for (;;) {
        const std::optional<LocalSeries::Date> date = theirs.Next();
        const long day = oursLeft ? long(ours.DueDate().DayNumber()) : last + 1;
        const bool theirsIn = date && date->Local.Day <= last;
        // The first date on which the two part ends the comparison: the rule cannot hold the event.
        if (theirs.Spent() || theirsIn != (day <= last) || (theirsIn && date->Local.Day != day)) {
            a.SameDates = false;
            return a;
        }
        if (!theirsIn)
            return a;
        if (date->Local.Minute != minute) {
            a.More = a.OtherTimes.size() == kFewDates;
            if (!a.More)
                a.OtherTimes.push_back(date->Local);
        }
        oursLeft = ours.CalcNextAfterDate(OleDate(double(day + 1)), now);
    }
}

std::optional<Agreement> CompareByStretches(const ICalendarShifts::ZoneStretches& zone,
                                            const ICalendarShifts::Cache& span, const RuleInZone& rule,
                                            long today, long last, OleDate now)
{
    return StretchCompare(zone, span, rule, today, last, now).Run();
}

QString OtherTimesText(const Agreement& a)
{
    QStringList dates;
    for (const LocalStart& at : a.OtherTimes)
        dates.append(QStringLiteral("%1 at %2:%3")
                         .arg(OleDate(double(at.Day)).ToQDate().toString(Qt::ISODate))
                         .arg(at.Minute.value_or(0) / 60, 2, 10, QLatin1Char('0'))
                         .arg(at.Minute.value_or(0) % 60, 2, 10, QLatin1Char('0')));
    return dates.join(QStringLiteral(", ")) + (a.More ? QStringLiteral(" and others") : QString());
}

} // namespace ICalendarImport
