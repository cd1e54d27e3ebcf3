#pragma once
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <compare>
#include <optional>

// The run time's date: days since 30 December 1899, with the time of day as the fraction.
// Before that day the day part counts backwards while the fraction still adds time
// (-1.25 is 29 December 1899, 06:00), as the run time stores it.
class OleDate
{
public:
    constexpr OleDate() = default;
    constexpr explicit OleDate(double serial) : serial_(serial) {}

    // Carries months and days as the run time does: month 13 is January of the next year,
    // day 0 the last day of the previous month. Years 0-29 mean 2000-2029, 30-99 mean 1930-1999.
    // Raises 5 when the result lies outside the years 100 to 9999.
    static OleDate DateSerial(int year, int month, int day);
    // A time of day alone (day 0); hours, minutes and seconds carry like DateSerial's fields.
    static OleDate TimeSerial(int hour, int minute, int second);
    static OleDate FromQDate(const QDate& d);
    static OleDate FromQDateTime(const QDateTime& dt);
    static OleDate FromQTime(const QTime& t);
    static bool IsValidYear(int year) { return year >= 100 && year <= 9999; }

    double Serial() const { return serial_; }
    // Whole days (the date without its time) and the time of day as a fraction of a day.
    long DayNumber() const;
    double TimeFraction() const;
    OleDate DateOnly() const { return OleDate(double(DayNumber())); }
    // The day of the value, or nothing when it lies outside the years 100 to 9999.
    std::optional<long> DayInRange() const;
    // Day numbers of 1 January 100 and 31 December 9999, the run time's date range.
    static constexpr long kFirstDay = -657434;
    static constexpr long kLastDay = 2958465;
    OleDate TimeOnly() const { return OleDate(TimeFraction()); }

    QDate ToQDate() const;
    QTime ToQTime() const; // to the nearest second
    QDateTime ToQDateTime() const;

    int Year() const { return ToQDate().year(); }
    int Month() const { return ToQDate().month(); }
    int Day() const { return ToQDate().day(); }
    int Hour() const { return ToQTime().hour(); }
    int Minute() const { return ToQTime().minute(); }
    int Second() const { return ToQTime().second(); }
    // Minutes since midnight as a whole number, for exact time comparisons.
    int MinuteOfDay() const;
    int SecondOfDay() const;

    int WeekdaySunday1() const; // Sunday = 1 ... Saturday = 7
    int WeekdayMonday1() const; // Monday = 1 ... Sunday = 7

    OleDate AddDays(long days) const;
    bool IsZero() const { return serial_ == 0.0; }

    friend bool operator==(const OleDate& a, const OleDate& b) { return a.serial_ == b.serial_; }
    friend auto operator<=>(const OleDate& a, const OleDate& b) { return a.serial_ <=> b.serial_; }

private:
    double serial_ = 0.0;
};

// The program's date helpers that both programs share.
namespace modTypes {
// The date of a date-time value at midnight; raises 6 for a value outside the years 100 to 9999.
OleDate DateOnly(OleDate value);
} // namespace modTypes
