#include "clsEvent.h"

#include "foundation/RecurrenceRule.h"
#include "foundation/Trap.h"
#include "foundation/cSharedText.h"
#include "runtime/Clock.h"
#include "runtime/RuntimeError.h"

#include <QStringView>
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

namespace {
int textCount(uint8_t set)
{
    return std::popcount(set);
}
// Where a bit's text lies among the texts of `set`.
int placeOf(uint8_t set, uint8_t bit)
{
    return std::popcount(uint8_t(set & (bit - 1)));
}
} // namespace

// The event's flags and small numbers lie in the rare texts' last bytes.
static_assert(sizeof(clsEvent) <= 152, "an event with its shared count fills a heap block of 176 bytes");

template <typename Make> QString* clsEvent::RareTexts::made(uint8_t set, Make&& make)
{
    if (!set)
        return nullptr;
    auto* texts = static_cast<QString*>(::operator new(size_t(textCount(set)) * sizeof(QString)));
    QString* place = texts;
    for (uint8_t bit = 1; bit <= kEmail; bit = uint8_t(bit << 1))
        if (set & bit)
            make(RareText(bit), place++);
    return texts;
}

void clsEvent::RareTexts::release(QString* texts, uint8_t set)
{
    if (!texts)
        return;
    std::destroy_n(texts, textCount(set));
    ::operator delete(texts);
}

void clsEvent::RareTexts::replace(QString* texts, uint8_t set)
{
    release(std::exchange(texts_, texts), std::exchange(set_, set));
}

clsEvent::RareTexts::RareTexts(const RareTexts& other)
{
    *this = other;
}

clsEvent::RareTexts& clsEvent::RareTexts::operator=(const RareTexts& other)
{
    if (this != &other)
        replace(
            made(other.set_, [&](RareText bit, QString* place) { new (place) QString(*other.Find(bit)); }),
            other.set_);
    return *this;
}

clsEvent::RareTexts& clsEvent::RareTexts::operator=(RareTexts&& other) noexcept
{
    if (this != &other)
        replace(std::exchange(other.texts_, nullptr), std::exchange(other.set_, 0));
    return *this;
}

clsEvent::RareTexts::~RareTexts()
{
    release(texts_, set_);
}

const QString* clsEvent::RareTexts::Find(RareText bit) const
{
    return (set_ & bit) ? texts_ + placeOf(set_, bit) : nullptr;
}

void clsEvent::RareTexts::Set(RareText bit, const QString& text)
{
    const QString v = text; // `text` may be one of the texts moved below
    if (set_ & bit) {
        texts_[placeOf(set_, bit)] = v;
        return;
    }
    // A block one text larger, the others moved into it.
    const uint8_t set = uint8_t(set_ | bit);
    replace(made(set,
                 [&](RareText b, QString* place) {
                     new (place) QString(b == bit ? v : std::move(texts_[placeOf(set_, b)]));
                 }),
            set);
}

void clsEvent::RareTexts::Clear(RareText bit)
{
    if (!(set_ & bit))
        return;
    const uint8_t set = uint8_t(set_ & ~bit);
    replace(made(set, [&](RareText b,
                          QString* place) { new (place) QString(std::move(texts_[placeOf(set_, b)])); }),
            set);
}

namespace {
// An empty text that is not null, as a text read from an empty field is.
const QString& emptyText()
{
    static const QString empty = QString::fromLatin1("", 0);
    return empty;
}
} // namespace

const QString& clsEvent::rare(RareText bit) const
{
    static const QString null;
    if (const QString* text = rare_.Find(bit))
        return *text;
    return (rareEmpty_ & bit) ? emptyText() : null;
}

void clsEvent::setRare(RareText bit, const QString& v)
{
    if (v.isEmpty()) {
        rare_.Clear(bit);
        rareEmpty_ = uint8_t(v.isNull() ? rareEmpty_ & ~bit : rareEmpty_ | bit);
        return;
    }
    rare_.Set(bit, v);
    rareEmpty_ = uint8_t(rareEmpty_ & ~bit);
}

namespace {

// Day number of 1 January 1970, the origin of the civil-calendar arithmetic below.
constexpr long kUnixEpochDay = 25569;

// The recurrence runs for every event at load and in every reminder pass, so it works on plain
// day numbers (proleptic Gregorian, as the run time counts) instead of QDate.
long DaysFromCivil(long y, long m, long d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + kUnixEpochDay;
}

struct Ymd
{
    long y;
    long m;
    long d;
};

Ymd CivilFromDays(long day)
{
    const long z = day - kUnixEpochDay + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (m <= 2), m, d};
}

long FloorDiv(long a, long b)
{
    const long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Months are counted as year * 12 + (month - 1), so that adding months needs no carry logic.
long MonthIndex(const Ymd& date)
{
    return date.y * 12 + date.m - 1;
}

long YearOf(long monthIndex)
{
    return FloorDiv(monthIndex, 12);
}

long MonthOf(long monthIndex)
{
    return monthIndex - YearOf(monthIndex) * 12 + 1;
}

long FirstOfMonth(long monthIndex)
{
    return DaysFromCivil(YearOf(monthIndex), MonthOf(monthIndex), 1);
}

bool IsLeapYear(long y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

long DaysInMonth(long monthIndex)
{
    static constexpr long lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const long m = MonthOf(monthIndex);
    return m == 2 && IsLeapYear(YearOf(monthIndex)) ? 29 : lengths[m - 1];
}

int WeekdayMonday1(long day)
{
    // Day 0, 30 December 1899, was a Saturday.
    return int(((day % 7 + 7) % 7 + 5) % 7 + 1);
}

int WeekdaySunday1(long day)
{
    return int(((day % 7 + 7) % 7 + 6) % 7 + 1);
}

bool InDateRange(long day)
{
    return day >= OleDate::kFirstDay && day <= OleDate::kLastDay;
}

// The day of a date-time value, or nothing when the value is no date of the run time's range.
std::optional<long> DayOf(OleDate value)
{
    return value.DayInRange();
}

// Ends a calculation whose values can never produce a date; trapped by CalcDueDate.
[[noreturn]] void NoDate()
{
    throw RuntimeError(rterr::InvalidCall, QStringLiteral("The recurrence gives no date for these values"));
}

[[noreturn]] void OutOfRange()
{
    throw RuntimeError(rterr::InvalidCall);
}

long Checked(long day)
{
    if (!InDateRange(day))
        OutOfRange();
    return day;
}

// Rule 0: the first day from base onwards whose weekday bit (Monday 2 ... Sunday 128) is set.
long NextWeekday(long baseDay, int16_t weekDays)
{
    if (!RecurrenceRule::WeekdaysGiveDate(weekDays))
        NoDate();
    long day = baseDay;
    for (int weekday = WeekdayMonday1(day); (weekDays & (1 << weekday)) == 0; weekday = weekday % 7 + 1)
        ++day;
    return Checked(day);
}

// Rule 1. The search starts in the clock's year (and for every month, the clock's month), as the
// product always did. Every candidate lies inside its search month, so months or years before
// base's own can be skipped at once without changing the result.
long NextDayOfMonth(OleDate base, long baseDay, OleDate clockNow, int16_t dayOfMonth, int16_t monthNumber)
{
    if (!RecurrenceRule::MonthlyGivesDate(dayOfMonth, monthNumber))
        NoDate();
    const auto clockDay = DayOf(clockNow);
    if (!clockDay)
        OutOfRange();
    const Ymd clock = CivilFromDays(*clockDay);
    const Ymd baseDate = CivilFromDays(baseDay);
    const long step = monthNumber == 13 ? 1 : 12;
    long month = monthNumber == 13 ? MonthIndex(clock) : clock.y * 12 + monthNumber - 1;
    if (monthNumber == 13)
        month = std::max(month, MonthIndex(baseDate));
    else if (baseDate.y > clock.y)
        month = baseDate.y * 12 + monthNumber - 1;
    for (;;) {
        if (YearOf(month) > 9999)
            OutOfRange();
        // A day beyond the month's end falls back to its last day.
        const long day = FirstOfMonth(month) + std::min<long>(dayOfMonth, DaysInMonth(month)) - 1;
        // The base keeps its time of day here: a candidate on base's own day but before its time
        // does not count.
        if (!(double(day) < base.Serial()))
            return Checked(day);
        month += step;
    }
}

// Rule 2: adds Period months at a time, each step from the previous result, so a day that the
// target month lacks carries into the next month and moves the series for good.
long NextEveryXMonths(long startDay, long targetDay, int16_t period)
{
    if (startDay >= targetDay)
        return startDay;
    if (!RecurrenceRule::PeriodGivesDate(startDay, targetDay, period))
        NoDate();
    const Ymd start = CivilFromDays(startDay);
    long month = MonthIndex(start);
    long dayOfMonth = start.d;
    const Ymd target = CivilFromDays(targetDay);
    const long targetMonth = MonthIndex(target);

    // Only days 29 to 31 can carry. Step one at a time while they might; once a full cycle of
    // months has passed without a carry and without February, none will ever come.
    long stepsWithoutCarry = 0;
    bool metFebruary = false;
    while (dayOfMonth > 28 && !(stepsWithoutCarry >= 12 && !metFebruary)) {
        month += period;
        if (YearOf(month) > 9999)
            OutOfRange();
        const long length = DaysInMonth(month);
        if (dayOfMonth > length) {
            dayOfMonth -= length;
            ++month;
        } else {
            ++stepsWithoutCarry;
            metFebruary = metFebruary || MonthOf(month) == 2;
        }
        const long day = FirstOfMonth(month) + dayOfMonth - 1;
        if (day >= targetDay)
            return Checked(day);
    }

    // From here on every step keeps the day of the month, so the number of steps follows
    // directly from the target's month.
    const long neededMonth = dayOfMonth >= target.d ? targetMonth : targetMonth + 1;
    const long steps = (neededMonth - month + period - 1) / period;
    month += steps * period;
    if (YearOf(month) > 9999)
        OutOfRange();
    return Checked(FirstOfMonth(month) + dayOfMonth - 1);
}

// Rules 3 and 5: a fixed number of days per step, so the step count has a closed form.
long NextEveryXDays(long startDay, long targetDay, long stepDays, int16_t period)
{
    if (startDay >= targetDay)
        return startDay;
    if (!RecurrenceRule::PeriodGivesDate(startDay, targetDay, period))
        NoDate();
    const long steps = (targetDay - startDay + stepDays - 1) / stepDays;
    return Checked(startDay + steps * stepDays);
}

// DayCountDate: the Daynumber-th (5 or more: last) DayOfWeek (Sunday = 1) of a month;
// Daynumber 0 or below gives the first of the month.
long DayCountDate(long monthIndex, int16_t daynumber, int16_t dayOfWeek)
{
    const long first = FirstOfMonth(monthIndex);
    if (daynumber <= 0)
        return first;
    if (daynumber < 5)
        return first + (dayOfWeek - WeekdaySunday1(first) + 7) % 7 + 7 * (daynumber - 1);
    const long last = first + DaysInMonth(monthIndex) - 1;
    return last - (WeekdaySunday1(last) - dayOfWeek + 7) % 7;
}

// Rule 4. An occurrence always lies inside its month, so the search moves month by month, and
// the months that are not MonthNumber can be skipped in one go.
long NextDayXOfMonth(long baseDay, int16_t daynumber, int16_t dayOfWeek, int16_t monthNumber)
{
    if (!RecurrenceRule::DayXOfMonthGivesDate(daynumber, dayOfWeek, monthNumber))
        NoDate();
    long month = MonthIndex(CivilFromDays(baseDay));
    if (DayCountDate(month, daynumber, dayOfWeek) < baseDay)
        ++month;
    if (monthNumber != 0 && MonthOf(month) != monthNumber)
        month += (monthNumber - MonthOf(month) + 12) % 12;
    if (YearOf(month) > 9999)
        OutOfRange();
    return Checked(DayCountDate(month, daynumber, dayOfWeek));
}

} // namespace

namespace modTypes {

OleDate Today()
{
    return DateOnly(Clock::NowDate());
}

bool Expired(OleDate dueDate, std::optional<OleDate> checkDate)
{
    return dueDate < (checkDate ? *checkDate : Today());
}

} // namespace modTypes

void clsEvent::setDueDate(OleDate v)
{
    Trap("DueDate", "clsEvent", [&] { dueDay_ = int32_t(modTypes::DateOnly(v).DayNumber()); });
}

void clsEvent::setStartDate(OleDate v)
{
    Trap("StartDate", "clsEvent", [&] { startDay_ = int32_t(modTypes::DateOnly(v).DayNumber()); });
}

bool clsEvent::NameInShared(const QString& NameToLookFor) const
{
    // A partial match would let "bob" see events meant for "jimbob", so whole entries only.
    if (Text().TrimcTrim(NameToLookFor).isEmpty())
        return false;
    const QStringView names(ShareNames());
    qsizetype from = 0;
    while (from < names.size()) {
        qsizetype end = names.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = names.size();
        QStringView entry = names.mid(from, end - from);
        if (entry.endsWith(QLatin1Char('\r')))
            entry.chop(1);
        if (!entry.isEmpty() && Text().StringsEqual(entry.toString(), NameToLookFor))
            return true;
        from = end + 1;
    }
    return false;
}

bool clsEvent::CalcNextDueDate()
{
    return CalcNextDueDate(Clock::NowDate());
}

bool clsEvent::CalcNextDueDate(OleDate now)
{
    return CalcDueDate(now.DateOnly(), now);
}

bool clsEvent::CalcNextAfterDate(OleDate BaseDate)
{
    return CalcDueDate(BaseDate, std::nullopt);
}

bool clsEvent::CalcNextAfterDate(OleDate BaseDate, OleDate now)
{
    return CalcDueDate(BaseDate, now);
}

bool clsEvent::NeverDue(long today) const
{
    const RecurrenceRule::Values rule{recurrenceType_, weekDays_,  dayOfMonth_, monthNumber_,
                                      daynumber_,      dayOfWeek_, period_,     long(startDay_)};
    return recurring_ && !RecurrenceRule::GivesDate(rule, today);
}

void clsEvent::CalcDaysLeft()
{
    daysLeft_ = int32_t(long(dueDay_) - modTypes::Today().DayNumber());
}

bool clsEvent::CalcDueDate(OleDate base, std::optional<OleDate> clockNow)
{
    MailSent = false;
    if (recurrenceType_ < rtDayOfWeek || recurrenceType_ > rtEveryXDays)
        return false;
    // The result is kept aside until it is known, so values that give no date leave both dates
    // as they were.
    long due = 0;
    const bool found = Trap("CalcDueDate", "clsEvent", [&] {
        const auto baseDay = DayOf(base);
        if (!baseDay)
            throw RuntimeError(rterr::Overflow);
        const long start = long(startDay_);
        switch (recurrenceType_) {
        case rtDayOfWeek:
            due = NextWeekday(*baseDay, weekDays_);
            break;
        case rtMonthly:
            due = NextDayOfMonth(base, *baseDay, clockNow ? *clockNow : Clock::NowDate(), dayOfMonth_,
                                 monthNumber_);
            break;
        case rtEveryXMonths:
            due = NextEveryXMonths(start, *baseDay, period_);
            break;
        case rtEveryXWeeks:
            due = NextEveryXDays(start, *baseDay, 7L * period_, period_);
            break;
        case rtDayXOfMonth:
            due = NextDayXOfMonth(*baseDay, daynumber_, dayOfWeek_, monthNumber_);
            break;
        case rtEveryXDays:
            due = NextEveryXDays(start, *baseDay, period_, period_);
            break;
        }
    });
    if (!found)
        return false;
    dueDay_ = int32_t(due);
    if (recurrenceType_ == rtEveryXMonths || recurrenceType_ == rtEveryXWeeks ||
        recurrenceType_ == rtEveryXDays)
        startDay_ = dueDay_;
    return true;
}
