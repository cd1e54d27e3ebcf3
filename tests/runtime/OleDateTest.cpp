/*
 * Checks OleDate, which holds a date as a day serial with the time of day as its fraction: 30
 * December 1899 is 0 and 1 January 1900 is 2. The tests cover DateSerial's calendar arithmetic,
 * splitting a serial into date, time and weekday, and round trips through Qt's date types. The
 * Clock test compares Clock's quick date with Qt's local time, then fixes "now", and must call
 * Reset so that later tests see the real clock again.
 */
#include "runtime/OleDate.h"
#include "ErrorOf.h"
#include "runtime/RuntimeError.h"

#include <gtest/gtest.h>

namespace {

// Months and days out of range carry over. Month 14 of 2026 is February 2027, whose day 31 runs
// three days past its 28 to 3 March. Day 0 is the last day of the month before, so March 2024
// gives 29 February. Years 29 and 30 show where two-digit years split: 2029 and 1930.
TEST(OleDateSerial, CarriesMonthsAndDaysAsTheRunTimeDoes)
{
    struct Case
    {
        int y, m, d;
        QDate expected;
    } cases[] = {
        {2026, 13, 1, QDate(2027, 1, 1)},    {2026, 0, 15, QDate(2025, 12, 15)},
        {2026, 3, 0, QDate(2026, 2, 28)},    {2024, 3, 0, QDate(2024, 2, 29)},
        {2026, 1, -3, QDate(2025, 12, 28)},  {2024, 2, 29, QDate(2024, 2, 29)},
        {2025, 2, 29, QDate(2025, 3, 1)},    {2026, 14, 31, QDate(2027, 3, 3)},
        {2026, -12, 1, QDate(2024, 12, 1)},  {2026, 1, 366, QDate(2027, 1, 1)},
        {29, 1, 1, QDate(2029, 1, 1)},       {30, 1, 1, QDate(1930, 1, 1)},
        {1899, 12, 30, QDate(1899, 12, 30)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OleDate::DateSerial(c.y, c.m, c.d).ToQDate(), c.expected)
            << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(OleDate::DateSerial(1899, 12, 30).Serial(), 0.0);
    EXPECT_EQ(OleDate::DateSerial(1900, 1, 1).Serial(), 2.0);
}

// Year 10000 is out of range, month 13 of 9999 carries into year 10000, and day 0 of January 100
// falls back into year 99; each raises InvalidCall.
TEST(OleDateSerial, OutOfRangeYearsRaiseFive)
{
    for (auto [y, m, d] : {std::tuple{10000, 1, 1}, {9999, 13, 1}, {100, 1, 0}})
        EXPECT_EQ(ErrorOf([&] { OleDate::DateSerial(y, m, d); }), rterr::InvalidCall)
            << y << "-" << m << "-" << d;
}

TEST(OleDateParts, DateOnlyTimeOfDayAndNegativeSerials)
{
    const OleDate dt(46005.75); // 14 December 2025 18:00
    EXPECT_EQ(dt.ToQDate(), QDate(2025, 12, 14));
    EXPECT_EQ(dt.ToQTime(), QTime(18, 0));
    EXPECT_EQ(dt.DateOnly().Serial(), 46005.0);
    EXPECT_EQ(dt.MinuteOfDay(), 18 * 60);
    // Before the epoch the fraction still adds time.
    const OleDate old(-1.25);
    // Day -1 is 29 December 1899, and the .25 counts forward from its midnight to 06:00, so
    // DateOnly gives -1 rather than -2.
    EXPECT_EQ(old.ToQDate(), QDate(1899, 12, 29));
    EXPECT_EQ(old.ToQTime(), QTime(6, 0));
    EXPECT_EQ(old.DateOnly().Serial(), -1.0);
    // A time alone has day 0.
    const OleDate t = OleDate::TimeSerial(7, 30, 0);
    EXPECT_EQ(t.DayNumber(), 0);
    EXPECT_EQ(t.ToQTime(), QTime(7, 30));
    // Rounding to the second never leaves 23:59:59.999 on the previous day.
    EXPECT_EQ(OleDate(46005.9999999).ToQDate(), QDate(2025, 12, 15));
}

TEST(OleDateParts, WeekdaysNameTheirCounting)
{
    const OleDate sunday = OleDate::FromQDate(QDate(2026, 12, 13));
    EXPECT_EQ(sunday.WeekdaySunday1(), 1);
    EXPECT_EQ(sunday.WeekdayMonday1(), 7);
    const OleDate monday = sunday.AddDays(1);
    EXPECT_EQ(monday.WeekdaySunday1(), 2);
    EXPECT_EQ(monday.WeekdayMonday1(), 1);
}

TEST(OleDateParts, RoundTripsThroughQt)
{
    const QDateTime dt(QDate(2026, 2, 28), QTime(23, 59, 59));
    EXPECT_EQ(OleDate::FromQDateTime(dt).ToQDateTime(), dt);
    const QDateTime before(QDate(1899, 12, 1), QTime(12, 0));
    EXPECT_EQ(OleDate::FromQDateTime(before).ToQDateTime(), before);
    EXPECT_EQ(OleDate::FromQTime(QTime(12, 0)).Serial(), 0.5);
}

} // namespace

#include "runtime/Clock.h"

namespace {

TEST(ClockNow, TheQuickDateAgreesWithQtsLocalTime)
{
    const OleDate quick = Clock::NowDate();
    const OleDate viaQt = OleDate::FromQDateTime(QDateTime::currentDateTime());
    EXPECT_LE(std::abs(quick.Serial() - viaQt.Serial()) * 86400.0, 2.0);
    Clock::SetFakeNow(QDateTime(QDate(2026, 3, 1), QTime(7, 8, 9)));
    EXPECT_EQ(Clock::NowDate(), OleDate::FromQDateTime(QDateTime(QDate(2026, 3, 1), QTime(7, 8, 9))));
    EXPECT_EQ(Clock::Today(), OleDate::DateSerial(2026, 3, 1));
    Clock::Reset();
}

} // namespace
