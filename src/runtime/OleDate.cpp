#include "OleDate.h"

#include "RuntimeError.h"

#include <cmath>

namespace {
// 30 December 1899 as a Julian day, so no static date object has to exist first.
constexpr qint64 kEpochJd = 2415019;
constexpr int kSecondsPerDay = 86400;

// Floor division for the carries of negative months.
int floorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
} // namespace

OleDate OleDate::DateSerial(int year, int month, int day)
{
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    const int months0 = month - 1;
    year += floorDiv(months0, 12);
    month = months0 - floorDiv(months0, 12) * 12 + 1;
    if (!IsValidYear(year))
        throw RuntimeError(rterr::InvalidCall);
    const QDate first(year, month, 1);
    const qint64 days = (first.toJulianDay() - kEpochJd) + qint64(day) - 1;
    const QDate result = QDate::fromJulianDay(kEpochJd + days);
    if (!result.isValid() || !IsValidYear(result.year()))
        throw RuntimeError(rterr::InvalidCall);
    return OleDate(double(days));
}

OleDate OleDate::TimeSerial(int hour, int minute, int second)
{
    const qint64 total = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    return OleDate(double(total) / kSecondsPerDay);
}

OleDate OleDate::FromQDate(const QDate& d)
{
    return d.isValid() ? OleDate(double(d.toJulianDay() - kEpochJd)) : OleDate();
}

OleDate OleDate::FromQTime(const QTime& t)
{
    return t.isValid() ? OleDate(double(t.msecsSinceStartOfDay() / 1000) / kSecondsPerDay) : OleDate();
}

OleDate OleDate::FromQDateTime(const QDateTime& dt)
{
    const long days = long(dt.date().toJulianDay() - kEpochJd);
    const double frac = double(dt.time().msecsSinceStartOfDay() / 1000) / kSecondsPerDay;
    // Before the epoch the fraction still adds time while the day part counts back.
    return OleDate(days >= 0 ? days + frac : days - frac);
}

long OleDate::DayNumber() const
{
    // Round to the second first so that 0.99999999 is midnight of the next day, not 23:59:59.99.
    const double secs = std::round(std::fabs(serial_) * kSecondsPerDay);
    const long whole = long(std::floor(secs / kSecondsPerDay));
    return serial_ < 0 ? -whole : whole;
}

std::optional<long> OleDate::DayInRange() const
{
    if (!(std::fabs(serial_) < 1e7))
        return std::nullopt;
    // Stored dates are whole days; only a value with a time of day needs the rounding.
    const long whole = long(serial_);
    const long day = double(whole) == serial_ ? whole : DayNumber();
    if (day < kFirstDay || day > kLastDay)
        return std::nullopt;
    return day;
}

double OleDate::TimeFraction() const
{
    return double(SecondOfDay()) / kSecondsPerDay;
}

int OleDate::SecondOfDay() const
{
    const double secs = std::round(std::fabs(serial_) * kSecondsPerDay);
    return int(std::fmod(secs, double(kSecondsPerDay)));
}

int OleDate::MinuteOfDay() const
{
    return SecondOfDay() / 60;
}

QDate OleDate::ToQDate() const
{
    return QDate::fromJulianDay(kEpochJd + DayNumber());
}

QTime OleDate::ToQTime() const
{
    return QTime(0, 0).addSecs(SecondOfDay());
}

QDateTime OleDate::ToQDateTime() const
{
    return QDateTime(ToQDate(), ToQTime());
}

int OleDate::WeekdaySunday1() const
{
    return ToQDate().dayOfWeek() % 7 + 1;
}

int OleDate::WeekdayMonday1() const
{
    return ToQDate().dayOfWeek();
}

OleDate OleDate::AddDays(long days) const
{
    const long d = DayNumber() + days;
    const double frac = TimeFraction();
    return OleDate(d >= 0 ? d + frac : d - frac);
}

namespace modTypes {

OleDate DateOnly(OleDate value)
{
    const auto day = value.DayInRange();
    if (!day)
        throw RuntimeError(rterr::Overflow);
    return OleDate(double(*day));
}

} // namespace modTypes
