/*
 * Checks how clsEvent finds the next due date for each recurrence rule. It also checks its date
 * setters, day count, shared-name lookup and rarely used texts, and the date helpers in modTypes.
 * The fixture-based tests install a fresh log in a temporary folder and a fake clock at 15 Apr
 * 2008 09:30, and undo both in TearDown. Parameterised tables pin worked examples and inputs that
 * yield no date. A literal step-by-step Reference search is compared with CalcNextAfterDate over
 * many starts, periods and bases, and dates are compared as ISO text.
 */
#include "ErrorOf.h"
#include "TempProgramFolder.h"
#include "events/clsEvent.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Clock.h"

#include <array>
#include <gtest/gtest.h>
#include <ostream>
#include <utility>
#include <vector>

namespace {

// Built without OleDate's own helpers, which may not be ready while the case tables below are
// initialised.
OleDate D(int y, int m, int d)
{
    // Counts whole days from 30 Dec 1899 with QDate, so D(1900, 1, 1) has serial 2.0 and D(2008,
    // 4, 15) has 39553.
    return OleDate(double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))));
}

OleDate DT(int y, int m, int d, int hour, int minute)
{
    // Adds the time as a fraction of a day: 09:30 is 570 minutes, so DT(2008, 4, 15, 9, 30) has
    // serial 39553 + 570/1440, about 39553.396.
    return OleDate(D(y, m, d).Serial() + (hour * 60 + minute) / 1440.0);
}

std::string Show(OleDate d)
{
    // Dates are compared as ISO text so that a failing EXPECT_EQ prints readable dates instead of
    // serials.
    return d.ToQDateTime().toString(Qt::ISODate).toStdString();
}

// Every test runs against its own log and a fixed clock.
class EventFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Points the program log at this fixture's log and fixes the clock on the day kApr15
        // names, so rules that read the clock give repeatable results.
        SetProgramLog(&log);
        SetClock(DT(2008, 4, 15, 9, 30));
    }
    void TearDown() override
    {
        // The log member dies with the fixture after TearDown, so the global pointer is cleared
        // and the real clock restored; otherwise later code would reach a destroyed log or see
        // this test's time.
        log.setNOLOGGING(true);
        SetProgramLog(nullptr);
        Clock::Reset();
    }
    // Clock takes a QDateTime, so the OleDate is converted with its time of day kept.
    static void SetClock(OleDate now) { Clock::SetFakeNow(now.ToQDateTime()); }

    // Declared before log so the folder exists when log is built from its path; members are
    // destroyed in reverse order, so the log goes before its folder.
    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
};

// The empty subclasses give the tests two suite names that share one fixture.
class EventTest : public EventFixture
{
};
class RecurrenceTest : public EventFixture
{
};

// The fields a rule reads; a row leaves the others at zero.
struct Rule
{
    // The rule number: 0 weekdays, 1 day of the month, 2 every Period months, 3 every Period
    // weeks, 4 n-th weekday of a month, 5 every Period days; the tests treat 6 and -1 as unknown.
    int32_t type = 0;
    // Bit mask shifted by the weekday counted from Monday: Monday is bit 1 (value 2) up to Sunday
    // bit 7 (value 128), so bit 0 and bits above 7 never match a day.
    int16_t weekDays = 0;
    // Day for rule 1; a day past the month's end falls back to its last day, so 31 gives 30 April
    // and 29 gives 28 February in a common year.
    int16_t dayOfMonth = 0;
    // For rule 1, 13 means every month and 1 to 12 one month a year; for rule 4, 0 means every
    // month and 1 to 12 one month.
    int16_t monthNumber = 0;
    // For rule 4: 0 is the 1st of the month whatever its weekday, 1 to 4 the n-th match, 5 and
    // above the last match.
    int16_t daynumber = 0;
    // Weekday for rule 4, counted Sunday 1 to Saturday 7, unlike the Monday-based bits of
    // weekDays.
    int16_t dayOfWeek = 0;
    OleDate startDate{};
    // Step for rules 2, 3 and 5; the tables show zero or negative values never moving past
    // StartDate.
    int16_t period = 0;
};

clsEvent Make(const Rule& r)
{
    // Every field goes through its setter, so the start date is cut to its day as setStartDate
    // does; unset fields keep Rule's zero defaults.
    clsEvent e;
    e.setRecurrenceType(r.type);
    e.setWeekDays(r.weekDays);
    e.setDayOfMonth(r.dayOfMonth);
    e.setMonthNumber(r.monthNumber);
    e.setDaynumber(r.daynumber);
    e.setDayOfWeek(r.dayOfWeek);
    e.setStartDate(r.startDate);
    e.setPeriod(r.period);
    return e;
}

bool RepeatsFromStart(int32_t type)
{
    // These three rules step forward from StartDate and write the found date back into it; the
    // others leave StartDate untouched.
    return type == rtEveryXMonths || type == rtEveryXWeeks || type == rtEveryXDays;
}

struct Example
{
    const char* what;
    // Fake clock reading for the case; the day-of-month rule starts its search from its month and
    // year.
    OleDate clock;
    // Passed to CalcNextAfterDate; due is the DueDate expected afterwards.
    OleDate base;
    Rule rule;
    OleDate due;
};

// gtest finds this PrintTo by argument lookup and prints only the label, keeping failure output
// short.
void PrintTo(const Example& c, std::ostream* os)
{
    *os << c.what;
}

// Combines the fixture's log and fake clock with an Example parameter.
class RecurrenceExamples : public RecurrenceTest, public ::testing::WithParamInterface<Example>
{
};

// For the rules counted from StartDate the new StartDate equals the result; the other rules
// leave it alone.
TEST_P(RecurrenceExamples, GiveTheDocumentedDate)
{
    const Example& c = GetParam();
    // Set per case because the day-of-month rule searches from the clock's month and year.
    SetClock(c.clock);
    clsEvent e = Make(c.rule);
    // A fixed start for the rules that must not touch it, compared again below.
    if (!RepeatsFromStart(c.rule.type))
        e.setStartDate(D(2001, 1, 1));
    // Set beforehand so the last checks show that a new due date clears it.
    e.MailSent = true;
    EXPECT_TRUE(e.CalcNextAfterDate(c.base));
    EXPECT_EQ(Show(e.DueDate()), Show(c.due));
    EXPECT_EQ(Show(e.StartDate()), Show(RepeatsFromStart(c.rule.type) ? c.due : D(2001, 1, 1)));
    EXPECT_FALSE(e.MailSent);
    // A successful calculation writes nothing to the log.
    EXPECT_EQ(log.PendingActions(), 0);
}

// Same day as the fixture clock; built with D, like the tables, before any test runs.
const OleDate kApr15 = D(2008, 4, 15);

// Worked numbers: 18 is 2 + 16, Monday and Thursday; 129 is Sunday's 128 plus the unused bit 0.
// Monthly from 31 Jan 2008 asks for 31 Feb, which rolls to 2 Mar in a 29-day February, then 2 Apr
// and 2 May; in 2009 it rolls to 3 Mar. Fortnightly from 3 Mar passes 17 Mar and 31 Mar before 14
// Apr. April 2008's Thursdays are 3, 10, 17, 24, so its 2nd Thursday is before 15 Apr and May's, 8
// May, is due.
INSTANTIATE_TEST_SUITE_P(
    Recurrence, RecurrenceExamples,
    ::testing::Values(
        // Rule 0: days of the week, Monday 2 ... Sunday 128.
        Example{
            "Mon+Thu from a Wednesday", kApr15, D(2008, 4, 2), {.type = 0, .weekDays = 18}, D(2008, 4, 3)},
        Example{"Mon+Thu from a Monday", kApr15, D(2008, 4, 7), {.type = 0, .weekDays = 18}, D(2008, 4, 7)},
        Example{
            "base time dropped", kApr15, DT(2008, 4, 7, 23, 0), {.type = 0, .weekDays = 18}, D(2008, 4, 7)},
        Example{"Sunday, bit 1 ignored", kApr15, D(2008, 4, 7), {.type = 0, .weekDays = 129}, D(2008, 4, 13)},
        // Rule 1: day of the month, searched from the clock's month and year.
        Example{"31st every month in April",
                kApr15,
                kApr15,
                {.type = 1, .dayOfMonth = 31, .monthNumber = 13},
                D(2008, 4, 30)},
        Example{"29 Feb in a common year",
                D(2009, 3, 10),
                D(2009, 3, 10),
                {.type = 1, .dayOfMonth = 29, .monthNumber = 2},
                D(2010, 2, 28)},
        Example{"30 Feb in a leap year",
                D(2008, 1, 5),
                D(2008, 1, 5),
                {.type = 1, .dayOfMonth = 30, .monthNumber = 2},
                D(2008, 2, 29)},
        Example{"31st every month on 31 Jan",
                D(2008, 1, 31),
                D(2008, 1, 31),
                {.type = 1, .dayOfMonth = 31, .monthNumber = 13},
                D(2008, 1, 31)},
        Example{"31st every month from 1 Feb",
                D(2008, 1, 31),
                D(2008, 2, 1),
                {.type = 1, .dayOfMonth = 31, .monthNumber = 13},
                D(2008, 2, 29)},
        Example{"earlier base, every month: clock's month",
                D(2008, 6, 15),
                D(2008, 1, 1),
                {.type = 1, .dayOfMonth = 10, .monthNumber = 13},
                D(2008, 6, 10)},
        Example{"earlier base, one month: clock's year",
                D(2008, 6, 15),
                D(2008, 1, 1),
                {.type = 1, .dayOfMonth = 10, .monthNumber = 3},
                D(2008, 3, 10)},
        Example{"later base, every month",
                kApr15,
                D(2008, 8, 20),
                {.type = 1, .dayOfMonth = 10, .monthNumber = 13},
                D(2008, 9, 10)},
        Example{"later base, one month",
                kApr15,
                D(2010, 5, 1),
                {.type = 1, .dayOfMonth = 10, .monthNumber = 3},
                D(2011, 3, 10)},
        Example{"base at midnight keeps its day",
                kApr15,
                D(2008, 4, 30),
                {.type = 1, .dayOfMonth = 30, .monthNumber = 13},
                D(2008, 4, 30)},
        Example{"base after midnight skips its day",
                kApr15,
                DT(2008, 4, 30, 8, 0),
                {.type = 1, .dayOfMonth = 30, .monthNumber = 13},
                D(2008, 5, 30)},
        Example{"December into the next year",
                D(2008, 12, 20),
                D(2008, 12, 20),
                {.type = 1, .dayOfMonth = 5, .monthNumber = 13},
                D(2009, 1, 5)},
        // Rule 2: every Period months from StartDate; a missing day moves the series for good.
        Example{"31 Jan monthly, leap year",
                kApr15,
                D(2008, 4, 10),
                {.type = 2, .startDate = D(2008, 1, 31), .period = 1},
                D(2008, 5, 2)},
        Example{"31 Jan monthly, common year",
                kApr15,
                D(2009, 4, 10),
                {.type = 2, .startDate = D(2009, 1, 31), .period = 1},
                D(2009, 5, 3)},
        Example{"31 Jan every second month",
                kApr15,
                D(2008, 4, 10),
                {.type = 2, .startDate = D(2008, 1, 31), .period = 2},
                D(2008, 5, 31)},
        Example{"start after base",
                kApr15,
                kApr15,
                {.type = 2, .startDate = D(2008, 6, 1), .period = 3},
                D(2008, 6, 1)},
        Example{"start on base",
                kApr15,
                DT(2008, 4, 15, 18, 0),
                {.type = 2, .startDate = kApr15, .period = 3},
                kApr15},
        Example{"period 0, start not before base",
                kApr15,
                kApr15,
                {.type = 2, .startDate = D(2008, 5, 1)},
                D(2008, 5, 1)},
        // Rule 3: every Period weeks.
        Example{"fortnightly",
                kApr15,
                D(2008, 4, 2),
                {.type = 3, .startDate = D(2008, 3, 3), .period = 2},
                D(2008, 4, 14)},
        Example{"base on an occurrence",
                kApr15,
                D(2008, 3, 31),
                {.type = 3, .startDate = D(2008, 3, 3), .period = 2},
                D(2008, 3, 31)},
        Example{"start after base",
                kApr15,
                kApr15,
                {.type = 3, .startDate = D(2009, 1, 1), .period = 0},
                D(2009, 1, 1)},
        // Rule 5: every Period days.
        Example{"every ten days",
                kApr15,
                kApr15,
                {.type = 5, .startDate = D(2008, 4, 1), .period = 10},
                D(2008, 4, 21)},
        Example{"daily from long ago",
                kApr15,
                kApr15,
                {.type = 5, .startDate = D(1990, 7, 4), .period = 1},
                kApr15},
        // Rule 4: the n-th or last weekday (Sunday 1 ... Saturday 7) of a month.
        Example{"2nd Thursday, every month",
                kApr15,
                kApr15,
                {.type = 4, .monthNumber = 0, .daynumber = 2, .dayOfWeek = 5},
                D(2008, 5, 8)},
        Example{"2nd Thursday of November",
                kApr15,
                kApr15,
                {.type = 4, .monthNumber = 11, .daynumber = 2, .dayOfWeek = 5},
                D(2008, 11, 13)},
        Example{"2nd Thursday on its day",
                kApr15,
                D(2008, 4, 10),
                {.type = 4, .daynumber = 2, .dayOfWeek = 5},
                D(2008, 4, 10)},
        Example{"last Sunday", kApr15, kApr15, {.type = 4, .daynumber = 5, .dayOfWeek = 1}, D(2008, 4, 27)},
        Example{"last Wednesday is the last day",
                kApr15,
                kApr15,
                {.type = 4, .daynumber = 5, .dayOfWeek = 4},
                D(2008, 4, 30)},
        Example{"Daynumber above 5 is last",
                kApr15,
                kApr15,
                {.type = 4, .daynumber = 9, .dayOfWeek = 4},
                D(2008, 4, 30)},
        Example{"April's passed: next year",
                kApr15,
                kApr15,
                {.type = 4, .monthNumber = 4, .daynumber = 2, .dayOfWeek = 5},
                D(2009, 4, 9)},
        Example{"1st Tuesday", kApr15, kApr15, {.type = 4, .daynumber = 1, .dayOfWeek = 3}, D(2008, 5, 6)},
        Example{"Daynumber 0 is the first",
                kApr15,
                kApr15,
                {.type = 4, .daynumber = 0, .dayOfWeek = 0},
                D(2008, 5, 1)}));

// Values that can never give a date, and dates past 9999: the search ends at once, both dates
// stay, one trail entry names the procedure and the caller is told.
struct NoDateCase
{
    const char* what;
    // Passed to CalcNextAfterDate while the fixture clock stays at 15 Apr 2008.
    OleDate base;
    Rule rule;
};

void PrintTo(const NoDateCase& c, std::ostream* os)
{
    *os << c.what;
}

class RecurrenceNeverHangs : public RecurrenceTest, public ::testing::WithParamInterface<NoDateCase>
{
};

TEST_P(RecurrenceNeverHangs, LeavesTheDatesAndSaysNoDate)
{
    const NoDateCase& c = GetParam();
    clsEvent e = Make(c.rule);
    if (!RepeatsFromStart(c.rule.type))
        e.setStartDate(D(2001, 1, 1));
    // A due date is set so the test can show a failed search leaves it as it was.
    e.setDueDate(D(2002, 2, 2));
    e.MailSent = true;
    const OleDate start = e.StartDate();
    EXPECT_FALSE(e.CalcNextAfterDate(c.base));
    EXPECT_EQ(Show(e.DueDate()), Show(D(2002, 2, 2)));
    EXPECT_EQ(Show(e.StartDate()), Show(start));
    EXPECT_FALSE(e.MailSent);
    // Exactly one log entry per failed search, its text ending with the procedure and module
    // names.
    EXPECT_EQ(log.PendingActions(), 1);
    EXPECT_TRUE(log.CurrentAction().endsWith(" in CalcDueDate of module clsEvent"))
        << log.CurrentAction().toStdString();
}

// 31 Dec 9999; any rule searching from it must step past it.
const OleDate kLastDay = D(9999, 12, 31);

// weekDays 256 is bit 8, above Sunday's 128. 4681 weeks are 32767 days, the largest int16_t
// period, so even the longest steps leave the range. Monthly from 31 Dec 9999 12:00 with month 12
// finds that day before the base by its time, so the next December would be in year 10000.
// OleDate(3.0e6) is a serial beyond 2958466, which DateOnly rejects below.
INSTANTIATE_TEST_SUITE_P(
    Recurrence, RecurrenceNeverHangs,
    ::testing::Values(
        NoDateCase{"no weekday", kApr15, {.type = 0, .weekDays = 0}},
        NoDateCase{"only bit 1", kApr15, {.type = 0, .weekDays = 1}},
        NoDateCase{"only bits above Sunday", kApr15, {.type = 0, .weekDays = 256}},
        NoDateCase{"day of month 0", kApr15, {.type = 1, .dayOfMonth = 0, .monthNumber = 13}},
        NoDateCase{"negative day of month", kApr15, {.type = 1, .dayOfMonth = -3, .monthNumber = 5}},
        NoDateCase{"month 0 for monthly", kApr15, {.type = 1, .dayOfMonth = 5, .monthNumber = 0}},
        NoDateCase{"month 14 for monthly", kApr15, {.type = 1, .dayOfMonth = 5, .monthNumber = 14}},
        NoDateCase{"months, period 0", kApr15, {.type = 2, .startDate = D(2008, 1, 1), .period = 0}},
        NoDateCase{"weeks, period -1", kApr15, {.type = 3, .startDate = D(2008, 1, 1), .period = -1}},
        NoDateCase{"days, period 0", kApr15, {.type = 5, .startDate = D(2008, 1, 1), .period = 0}},
        NoDateCase{"weekday 0", kApr15, {.type = 4, .daynumber = 1, .dayOfWeek = 0}},
        NoDateCase{"weekday 8, last", kApr15, {.type = 4, .daynumber = 5, .dayOfWeek = 8}},
        NoDateCase{
            "month -1 for day X", kApr15, {.type = 4, .monthNumber = -1, .daynumber = 1, .dayOfWeek = 1}},
        NoDateCase{
            "month 13 for day X", kApr15, {.type = 4, .monthNumber = 13, .daynumber = 1, .dayOfWeek = 1}},
        NoDateCase{"weekday past 9999", kLastDay, {.type = 0, .weekDays = 2}},
        NoDateCase{
            "monthly past 9999", DT(9999, 12, 31, 12, 0), {.type = 1, .dayOfMonth = 31, .monthNumber = 12}},
        NoDateCase{"months past 9999", kLastDay, {.type = 2, .startDate = D(9990, 1, 31), .period = 12}},
        NoDateCase{"weeks past 9999", kLastDay, {.type = 3, .startDate = D(9990, 1, 1), .period = 4681}},
        NoDateCase{"days past 9999", kLastDay, {.type = 5, .startDate = D(9999, 1, 1), .period = 32767}},
        NoDateCase{"day X past 9999", kLastDay, {.type = 4, .daynumber = 1, .dayOfWeek = 1}},
        NoDateCase{"base no date", OleDate(3.0e6), {.type = 0, .weekDays = 254}}));

// A repeating event is never due exactly when its rule gives no date from today on, so the list
// and the take-over can name it without running the calculation; a one-off is due at its date.
TEST_F(RecurrenceTest, NeverDueIsWhatTheCalculationFromTodayFinds)
{
    // recurring false makes a one-off, which NeverDue reports as due whatever its rule; neverDue
    // is the expected answer for today.
    const struct
    {
        const char* what;
        Rule rule;
        bool recurring;
        bool neverDue;
    } cases[] = {
        {"monthly 31st, no month", {.type = 1, .dayOfMonth = 31, .monthNumber = 0}, true, true},
        {"monthly 31st, every month", {.type = 1, .dayOfMonth = 31, .monthNumber = 13}, true, false},
        {"no weekday", {.type = 0, .weekDays = 0}, true, true},
        {"only bit 1", {.type = 0, .weekDays = 1}, true, true},
        {"Mondays", {.type = 0, .weekDays = 2}, true, false},
        {"no weekday, a one-off", {.type = 0, .weekDays = 0}, false, false},
        {"days, period 0, start passed", {.type = 5, .startDate = D(2008, 1, 1), .period = 0}, true, true},
        {"days, period 0, start to come", {.type = 5, .startDate = D(2008, 5, 1), .period = 0}, true, false},
        {"months, period 1, start passed", {.type = 2, .startDate = D(2008, 1, 1), .period = 1}, true, false},
        {"weeks, period -1, start passed", {.type = 3, .startDate = D(2008, 1, 1), .period = -1}, true, true},
        {"day X, weekday 0", {.type = 4, .daynumber = 1, .dayOfWeek = 0}, true, true},
        {"day X, first of month", {.type = 4, .daynumber = 0, .dayOfWeek = 0}, true, false},
        {"day X, month 13", {.type = 4, .monthNumber = 13, .daynumber = 1, .dayOfWeek = 1}, true, true},
        {"unknown rule", {.type = 6, .weekDays = 254}, true, true},
    };
    // Same day as the fixture clock, so NeverDue and CalcNextDueDate look at the same day.
    const long today = D(2008, 4, 15).DayNumber();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clsEvent e = Make(c.rule);
        e.setRecurring(c.recurring);
        EXPECT_EQ(e.NeverDue(today), c.neverDue);
        if (c.recurring) {
            // The calculation runs on a copy so e keeps its fields whichever side of the
            // comparison is evaluated first.
            EXPECT_EQ(e.NeverDue(today), !clsEvent(e).CalcNextDueDate());
        }
    }
}

TEST_F(RecurrenceTest, UnknownRuleChangesOnlyMailSent)
{
    // 6 is above and -1 below the known rules; both get fields that would suit several rules.
    for (int32_t type : {6, -1}) {
        clsEvent e = Make({.type = type, .weekDays = 254, .startDate = D(2008, 1, 1), .period = 1});
        e.setDueDate(D(2002, 2, 2));
        e.MailSent = true;
        EXPECT_FALSE(e.CalcNextDueDate());
        EXPECT_EQ(Show(e.DueDate()), Show(D(2002, 2, 2)));
        EXPECT_EQ(Show(e.StartDate()), Show(D(2008, 1, 1)));
        EXPECT_FALSE(e.MailSent);
    }
    // Unlike the no-date cases, an unknown rule leaves no log entry.
    EXPECT_EQ(log.PendingActions(), 0);
}

// CalcNextDueDate starts from today without the clock's time, CalcNextAfterDate from the base
// as given: the monthly rule tells them apart on the day itself.
TEST_F(RecurrenceTest, NextDueDateStartsFromTodayAtMidnight)
{
    // At 30 Apr 10:00, CalcNextDueDate searches from 30 Apr 00:00, which the 30th reaches. The
    // base from Clock::NowDate carries 10:00, so 30 Apr 00:00 falls before it and 30 May follows.
    SetClock(DT(2008, 4, 30, 10, 0));
    clsEvent e = Make({.type = rtMonthly, .dayOfMonth = 30, .monthNumber = 13});
    EXPECT_TRUE(e.CalcNextDueDate());
    EXPECT_EQ(Show(e.DueDate()), Show(D(2008, 4, 30)));
    EXPECT_TRUE(e.CalcNextAfterDate(Clock::NowDate()));
    EXPECT_EQ(Show(e.DueDate()), Show(D(2008, 5, 30)));

    clsEvent weekly = Make({.type = rtEveryXWeeks, .startDate = D(2008, 3, 3), .period = 2});
    // From 3 Mar every two weeks: 17 Mar, 31 Mar, 14 Apr, 28 Apr, then 12 May, the first on or
    // after 30 Apr.
    EXPECT_TRUE(weekly.CalcNextDueDate());
    EXPECT_EQ(Show(weekly.DueDate()), Show(D(2008, 5, 12)));
    // The push command asks for the occurrence after the current one.
    EXPECT_TRUE(weekly.CalcNextAfterDate(weekly.DueDate().AddDays(1)));
    // From 13 May the next fortnight is 26 May, and the rule writes it into StartDate as well.
    EXPECT_EQ(Show(weekly.DueDate()), Show(D(2008, 5, 26)));
    EXPECT_EQ(Show(weekly.StartDate()), Show(D(2008, 5, 26)));

    // A pass that read the clock once hands the reading in; it stands for the clock everywhere.
    EXPECT_TRUE(e.CalcNextDueDate(DT(2008, 6, 30, 10, 0)));
    // The reading passed in makes today 30 Jun, so that day is due though the fake clock still
    // reads April.
    EXPECT_EQ(Show(e.DueDate()), Show(D(2008, 6, 30)));
    clsEvent tenth = Make({.type = rtMonthly, .dayOfMonth = 10, .monthNumber = 13});
    // The second argument is the clock reading: the search starts in its month, June, and 10 Jun
    // is not before the 1 Jan base.
    EXPECT_TRUE(tenth.CalcNextAfterDate(D(2008, 1, 1), D(2008, 6, 15)));
    EXPECT_EQ(Show(tenth.DueDate()), Show(D(2008, 6, 10)));
}

// The shortcuts (skipped months and years, step counts in closed form) must give what the
// step-by-step searches give. The reference below follows the searches literally.
struct Reference
{
    // Only read, never changed; the event must outlive the Reference.
    const clsEvent& e;
    // Read only by the day-of-month rule, as the month and year its search starts from.
    OleDate clock;

    // The loops rely on DateSerial rolling over out-of-range parts: S(2008, 4, 31) is 1 May and
    // S(2008, 13, 1) is 1 Jan 2009.
    static OleDate S(int y, int m, int d) { return OleDate::DateSerial(y, m, d); }

    // April 2008 with Thursday (5) and n 2 gives 10 Apr; with Wednesday (4) and n 5 it gives 30
    // Apr.
    OleDate DayCountDate(OleDate d) const
    {
        if (d.Day() != 1)
            d = S(d.Year(), d.Month(), 1);
        // Daynumber 0 skips the loop and returns the 1st itself.
        if (e.Daynumber() < 5) {
            int w = d.WeekdaySunday1();
            for (int i = 0; i < e.Daynumber(); ++i) {
                while (w != e.DayOfWeek()) {
                    d = d.AddDays(1);
                    w = d.WeekdaySunday1();
                }
                // Zero matches no weekday, so the next pass steps at least one day and reaches the
                // following week's match.
                w = 0;
            }
            return d;
        }
        // Day 31 rolls into the next month for shorter months; stepping back until the month
        // matches finds the real last day, 30 for April.
        OleDate last = S(d.Year(), d.Month(), 31);
        while (last.Month() != d.Month())
            last = last.AddDays(-1);
        while (last.WeekdaySunday1() != e.DayOfWeek())
            last = last.AddDays(-1);
        return last;
    }

    // The due date and the new StartDate.
    std::pair<OleDate, OleDate> Next(OleDate base) const
    {
        OleDate due;
        OleDate start = e.StartDate();
        // The other rules compare against the base without its time; the day-of-month rule
        // compares against base itself, so a base after midnight passes over its own day.
        const OleDate day = base.DateOnly();
        switch (e.RecurrenceType()) {
        case rtDayOfWeek:
            due = day;
            // Walks day by day until the weekday's bit is set: Monday tests 1 << 1, Sunday 1 << 7.
            while (!(e.WeekDays() & (1 << due.WeekdayMonday1())))
                due = due.AddDays(1);
            break;
        case rtMonthly: {
            // Month 13 starts from the clock's month and advances a month at a time, wrapping to
            // January of the next year; a fixed month advances a year at a time.
            int month = e.MonthNumber() == 13 ? clock.Month() : e.MonthNumber();
            int year = clock.Year();
            for (;;) {
                due = S(year, month, e.DayOfMonth());
                // Stepping back until the month matches gives the last day, e.g. 29 Feb 2009 rolls
                // to 1 Mar and steps back to 28 Feb.
                while (due.Month() != S(year, month, 1).Month())
                    due = due.AddDays(-1);
                if (!(due < base))
                    break;
                if (e.MonthNumber() == 13 && ++month == 13) {
                    month = 1;
                    ++year;
                } else if (e.MonthNumber() != 13) {
                    ++year;
                }
            }
            break;
        }
        case rtEveryXMonths:
        case rtEveryXWeeks:
        case rtEveryXDays:
            // Adds one period at a time, months through the month part and weeks or days through
            // the day part, and keeps any rolled-over day, so 31 Jan monthly becomes 2 Mar and
            // stays on the 2nd.
            due = start;
            while (due < day) {
                const int p = e.Period();
                const int t = e.RecurrenceType();
                due = S(due.Year(), due.Month() + (t == rtEveryXMonths ? p : 0),
                        due.Day() + (t == rtEveryXWeeks  ? 7 * p
                                     : t == rtEveryXDays ? p
                                                         : 0));
            }
            // The found date becomes the new start, so later searches step from it.
            start = due;
            break;
        case rtDayXOfMonth:
            // Finds the first occurrence on or after b, a month at a time; if the month filter
            // rejects it, the search resumes from the next day.
            for (OleDate b = day;;) {
                due = DayCountDate(S(b.Year(), b.Month(), 1));
                while (due < b)
                    due = DayCountDate(S(due.Year(), due.Month() + 1, 1));
                b = due.AddDays(1);
                if (e.MonthNumber() == 0 || due.Month() == e.MonthNumber())
                    break;
            }
            break;
        }
        return {due, start};
    }
};

// For every event and base, runs the reference on the unchanged model and CalcNextAfterDate on a
// copy, then compares due date and new start. ASSERT ends the helper at the first mismatch,
// printing the rule's fields.
void ExpectSameAsStepByStep(const std::vector<clsEvent>& events, const std::vector<OleDate>& bases,
                            OleDate clock)
{
    for (const clsEvent& model : events) {
        for (OleDate base : bases) {
            clsEvent e = model;
            const auto [due, start] = Reference{model, clock}.Next(base);
            ASSERT_TRUE(e.CalcNextAfterDate(base));
            ASSERT_EQ(Show(e.DueDate()), Show(due))
                << "rule " << model.RecurrenceType() << " start " << Show(model.StartDate()) << " period "
                << model.Period() << " dom " << model.DayOfMonth() << " month " << model.MonthNumber()
                << " n " << model.Daynumber() << " dow " << model.DayOfWeek() << " base " << Show(base);
            ASSERT_EQ(Show(e.StartDate()), Show(start));
        }
    }
}

// DaysFrom(D(2007, 12, 1), 3, 17) gives 1 Dec, 18 Dec and 4 Jan.
std::vector<OleDate> DaysFrom(OleDate first, int count, int step)
{
    std::vector<OleDate> days;
    for (int i = 0; i < count; ++i)
        days.push_back(first.AddDays(long(i) * step));
    return days;
}

TEST_F(RecurrenceTest, MonthsFromStartMatchStepByStep)
{
    // 75 days from 25 Dec 2007 reach 8 Mar 2008, passing every month end in between, including 29
    // Feb 2008.
    std::vector<OleDate> starts = DaysFrom(D(2007, 12, 25), 75, 1);
    // Leap days in 2096 and 2000, and two late-month days whose later months can run short.
    for (OleDate special : {D(2096, 2, 29), D(2000, 2, 29), D(2007, 3, 31), D(2008, 8, 30)})
        starts.push_back(special);
    std::vector<clsEvent> events;
    for (OleDate start : starts)
        for (int16_t period : {1, 2, 3, 5, 11, 12, 13, 24, 48, 1200, 4800})
            events.push_back(Make({.type = rtEveryXMonths, .startDate = start, .period = period}));
    // Bases reach 2405, past several of the longer periods, and one carries 12:00 to show the time
    // is dropped.
    const std::vector<OleDate> bases{D(2008, 1, 30), D(2008, 4, 10),        D(2012, 2, 29),
                                     D(2031, 7, 31), DT(2101, 3, 1, 12, 0), D(2405, 1, 1)};
    // The reference reads the clock only for the day-of-month rule, so this reading is just passed
    // along.
    ExpectSameAsStepByStep(events, bases, Clock::NowDate());
}

TEST_F(RecurrenceTest, WeeksAndDaysFromStartMatchStepByStep)
{
    std::vector<clsEvent> events;
    // 20 starts 3 days apart from 20 Dec 2007, each with a weeks rule and a days rule for six
    // periods.
    for (OleDate start : DaysFrom(D(2007, 12, 20), 20, 3))
        for (int16_t period : {1, 2, 3, 7, 30, 365})
            for (int32_t type : {rtEveryXWeeks, rtEveryXDays})
                events.push_back(Make({.type = type, .startDate = start, .period = period}));
    // 40 bases 17 days apart from 1 Dec 2007 18:00, so each carries a time to drop and some fall
    // before the starts.
    ExpectSameAsStepByStep(events, DaysFrom(DT(2007, 12, 1, 18, 0), 40, 17), Clock::NowDate());
}

TEST_F(RecurrenceTest, DayOfMonthMatchesStepByStep)
{
    std::vector<clsEvent> events;
    // Day 45 is past every month's end and always falls back to the last day; months 1, 2, 3 and
    // 12 are single months, 13 is every month.
    for (int16_t day : {1, 15, 28, 29, 30, 31, 45})
        for (int16_t month : {1, 2, 3, 12, 13})
            events.push_back(Make({.type = rtMonthly, .dayOfMonth = day, .monthNumber = month}));
    // Bases 13 days apart from 3 Nov 2007, then twelve at 06:00 a month apart from 29 Feb 2008,
    // which must skip their own day.
    std::vector<OleDate> bases = DaysFrom(D(2007, 11, 3), 60, 13);
    for (OleDate base : DaysFrom(DT(2008, 2, 29, 6, 0), 12, 31))
        bases.push_back(base);
    for (OleDate clock : {D(2008, 2, 10), D(2008, 12, 31), D(2009, 6, 30)}) {
        // The one-argument CalcNextAfterDate reads the fake clock, so it must hold the reading the
        // reference gets.
        SetClock(clock);
        ExpectSameAsStepByStep(events, bases, clock);
    }
}

TEST_F(RecurrenceTest, DayXOfMonthMatchesStepByStep)
{
    std::vector<clsEvent> events;
    // n 0, 5 and 6 reach the first-of-month and last-weekday branches; weekdays 1, 4, 7 are
    // Sunday, Wednesday, Saturday; month 0 allows every month.
    for (int16_t n : {0, 1, 2, 4, 5, 6})
        for (int16_t weekday : {1, 4, 7})
            for (int16_t month : {0, 1, 2, 4, 12})
                events.push_back(Make(
                    {.type = rtDayXOfMonth, .monthNumber = month, .daynumber = n, .dayOfWeek = weekday}));
    // 80 bases 5 days apart from 28 Dec 2007 15:00 span about 13 months.
    ExpectSameAsStepByStep(events, DaysFrom(DT(2007, 12, 28, 15, 0), 80, 5), Clock::NowDate());
}

TEST_F(EventTest, NewRecordIsEmpty)
{
    // A default-built event has empty texts, cleared flags, zero counts and zero dates.
    const clsEvent e;
    EXPECT_TRUE(e.IDCode.isEmpty());
    EXPECT_TRUE(e.Desc().isEmpty());
    EXPECT_TRUE(e.Owner().isEmpty());
    EXPECT_FALSE(e.Recurring() || e.AlarmSet() || e.ExecFile || e.PlayWav || e.SharedEvent || e.Deleted ||
                 e.MailSent || e.ShareWithSpecific);
    EXPECT_EQ(e.RecurrenceType(), 0);
    EXPECT_EQ(e.Period(), 0);
    EXPECT_EQ(e.DaysLeft(), 0);
    EXPECT_TRUE(e.DueDate().IsZero() && e.StartDate().IsZero() && e.DueTime().IsZero() &&
                e.AlarmTime().IsZero());
}

TEST_F(EventTest, DateSettersKeepTheDayOnly)
{
    clsEvent e;
    // The times 13:45 and 00:01 are cut off; DueTime keeps its time.
    e.setDueDate(DT(2008, 4, 15, 13, 45));
    e.setStartDate(DT(2008, 3, 3, 0, 1));
    e.setDueTime(OleDate::TimeSerial(13, 45, 0));
    EXPECT_EQ(Show(e.DueDate()), Show(D(2008, 4, 15)));
    EXPECT_EQ(Show(e.StartDate()), Show(D(2008, 3, 3)));
    // 13:45 is minute 825 of the day.
    EXPECT_EQ(e.DueTime().MinuteOfDay(), 13 * 60 + 45);
    EXPECT_EQ(log.PendingActions(), 0);

    // A value that is no date leaves the field and reports under the property's name.
    e.setDueDate(OleDate(1.0e8));
    // 1.0e8 is far past any date, so the old due date stays and the log gets overflow error 6
    // naming DueDate.
    EXPECT_EQ(Show(e.DueDate()), Show(D(2008, 4, 15)));
    EXPECT_EQ(log.CurrentAction(), "Overflow (6) in DueDate of module clsEvent");
}

TEST_F(EventTest, CalcDaysLeftCountsWholeDaysFromToday)
{
    // The clock's 23:59 is ignored; days count whole days from 15 Apr.
    SetClock(DT(2008, 4, 15, 23, 59));
    const struct
    {
        OleDate due;
        int32_t left;
    } cases[] = {{D(2008, 4, 20), 5},
                 {D(2008, 4, 15), 0},
                 {D(2008, 4, 14), -1},
                 {D(2009, 4, 15), 365},
                 {OleDate(), -39553}};
    // The zero date, 30 Dec 1899, gives -39553, minus the serial of 15 Apr 2008; 15 Apr 2009 is
    // 365 days on because no 29 Feb falls between.
    for (const auto& c : cases) {
        clsEvent e;
        e.setDueDate(c.due);
        e.CalcDaysLeft();
        EXPECT_EQ(e.DaysLeft(), c.left) << Show(c.due);
    }
}

TEST_F(EventTest, ExpiredMeansBeforeTheCheckDate)
{
    // One argument checks against today from the clock, two against the second date; only a day
    // before the check day has expired, so 08:00 on the clock's own day has not.
    SetClock(DT(2008, 4, 15, 18, 0));
    EXPECT_FALSE(modTypes::Expired(kApr15));
    EXPECT_TRUE(modTypes::Expired(D(2008, 4, 14)));
    EXPECT_FALSE(modTypes::Expired(D(2008, 4, 16)));
    EXPECT_FALSE(modTypes::Expired(DT(2008, 4, 15, 8, 0)));
    EXPECT_TRUE(modTypes::Expired(D(2008, 4, 14), D(2008, 4, 15)));
    EXPECT_FALSE(modTypes::Expired(D(2008, 4, 14), D(2008, 4, 14)));
    EXPECT_FALSE(modTypes::Expired(D(2008, 4, 14), D(2008, 1, 1)));
}

TEST_F(EventTest, DateOnlyAndToday)
{
    SetClock(DT(2008, 4, 15, 18, 0));
    EXPECT_EQ(Show(modTypes::Today()), Show(kApr15));
    EXPECT_EQ(Show(modTypes::DateOnly(DT(2008, 4, 15, 23, 59))), Show(kApr15));
    EXPECT_EQ(modTypes::DateOnly(OleDate(-1.25)).Serial(), -1.0); // 29 Dec 1899, 06:00
    // 0.5 is noon of 30 Dec 1899, day 0.
    EXPECT_EQ(modTypes::DateOnly(OleDate(0.5)).Serial(), 0.0);
    // ErrorOf gives the error the call raised; 2958466 and -657435 lie one day past 31 Dec 9999
    // and before 1 Jan 100, the ends of the OLE date range.
    EXPECT_EQ(ErrorOf([] { modTypes::DateOnly(OleDate(2958466.0)); }), 6);
    EXPECT_EQ(ErrorOf([] { modTypes::DateOnly(OleDate(-657435.0)); }), 6);
}

// Entries end with CR LF, a bare LF or nothing; whole entries are compared ignoring case, so a
// prefix, a suffix or an id with its own line end finds nothing, and an empty id matches nothing.
TEST_F(EventTest, NameInSharedMatchesWholeEntriesIgnoringCase)
{
    const struct
    {
        const char* names;
        const char* id;
        bool found;
    } cases[] = {
        {"alice\r\nbob\r\n", "bob", true},     {"alice\r\nbob\r\n", "ALICE", true},
        {"alice\r\nbob", "bob", true},         // the last entry without its line end
        {"alice\r\njimbob\r\n", "bob", false}, // only the end of a longer ID
        {"alice\r\nbobby\r\n", "bob", false},  {"alice\r\n", "alice\r\n", false},
        {"alice\r\n\r\n", "", false},          {"", "alice", false},
        {"alice\nbob\n", "bob", true}, // line ends that lost their CR on the way
    };
    for (const auto& c : cases) {
        clsEvent e;
        e.setShareNames(QString::fromUtf8(c.names));
        EXPECT_EQ(e.NameInShared(QString::fromUtf8(c.id)), c.found) << c.names << " / " << c.id;
    }
}

} // namespace

namespace {
// The texts most events leave empty are kept apart from the event; they still read back as set,
// a null text apart from an empty one, and a copy of the event has texts of its own.
TEST(EventRareTextsTest, ReadBackAsSetNullApartFromEmptyAndCopiedWithTheEvent)
{
    using Get = const QString& (clsEvent::*)() const;
    using Set = void (clsEvent::*)(const QString&);
    const struct
    {
        const char* name;
        Get get;
        Set set;
    } texts[] = {
        {"Filename", &clsEvent::Filename, &clsEvent::setFilename},
        {"WavFile", &clsEvent::WavFile, &clsEvent::setWavFile},
        {"SharedLayerName", &clsEvent::SharedLayerName, &clsEvent::setSharedLayerName},
        {"ShareNames", &clsEvent::ShareNames, &clsEvent::setShareNames},
        {"Email", &clsEvent::Email, &clsEvent::setEmail},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        clsEvent e;
        // A default event reads each rare text as null.
        EXPECT_TRUE((e.*t.get)().isNull());
        (e.*t.set)(QStringLiteral(""));
        EXPECT_TRUE((e.*t.get)().isEmpty());
        // Setting "" stores an empty text that is not null.
        EXPECT_FALSE((e.*t.get)().isNull());
        // Another text given a value keeps this one empty, not null.
        for (const auto& other : texts)
            if (other.set != t.set)
                (e.*other.set)(QStringLiteral("other"));
        EXPECT_FALSE((e.*t.get)().isNull());
        EXPECT_TRUE((e.*t.get)().isEmpty());

        (e.*t.set)(QStringLiteral("value"));
        // The copy owns its texts: changing one in the copy leaves the original's alone.
        clsEvent copy = e;
        (copy.*t.set)(QStringLiteral("changed"));
        EXPECT_EQ((e.*t.get)(), "value");
        EXPECT_EQ((copy.*t.get)(), "changed");
        (e.*t.set)(QString());
        // A null QString takes the text back to null, and assigning the event carries that null
        // into an existing copy.
        EXPECT_TRUE((e.*t.get)().isNull());
        copy = e;
        EXPECT_TRUE((copy.*t.get)().isNull());
    }
}

// Any set of the rare texts, given and taken away in any order, reads back as given; a text set
// from another of the same event's texts takes its value.
TEST(EventRareTextsTest, EverySetOfTextsReadsBackAsGivenWhateverTheOrder)
{
    using Get = const QString& (clsEvent::*)() const;
    using Set = void (clsEvent::*)(const QString&);
    // Getter and setter pairs in a fixed order; index i is bit i of set.
    const std::array<std::pair<Get, Set>, 5> texts = {{
        {&clsEvent::Filename, &clsEvent::setFilename},
        {&clsEvent::WavFile, &clsEvent::setWavFile},
        {&clsEvent::SharedLayerName, &clsEvent::setSharedLayerName},
        {&clsEvent::ShareNames, &clsEvent::setShareNames},
        {&clsEvent::Email, &clsEvent::setEmail},
    }};
    // valueOf(2) is "text 2"; each text gets its own value, so a value read through the wrong
    // getter shows.
    const auto valueOf = [](size_t i) { return QStringLiteral("text %1").arg(i); };
    // 32 is 2 to the 5th: every subset of the five texts.
    for (int set = 0; set < 32; ++set) {
        SCOPED_TRACE(set);
        clsEvent e;
        // Given from the last text to the first, then taken away from the first on.
        for (size_t i = texts.size(); i-- > 0;)
            if (set & (1 << i))
                (e.*texts[i].second)(valueOf(i));
        // Texts in the subset read their value, the others a null QString.
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ((e.*texts[i].first)(), set & (1 << i) ? valueOf(i) : QString()) << i;
        const clsEvent copy = e;
        // After clearing text i, only the subset's texts after i still hold values.
        for (size_t i = 0; i < texts.size(); ++i) {
            (e.*texts[i].second)(QString());
            for (size_t j = 0; j < texts.size(); ++j)
                EXPECT_EQ((e.*texts[j].first)(), j > i && (set & (1 << j)) ? valueOf(j) : QString())
                    << i << j;
        }
        // The copy was taken before any clearing and keeps every text.
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ((copy.*texts[i].first)(), set & (1 << i) ? valueOf(i) : QString()) << "copy " << i;
    }
    clsEvent e;
    e.setFilename(QStringLiteral("a"));
    e.setEmail(QStringLiteral("b"));
    // The getters return const references, so each argument here refers to another text of the
    // event being changed.
    e.setWavFile(e.Email());
    e.setSharedLayerName(e.Filename());
    EXPECT_EQ(e.WavFile(), "b");
    EXPECT_EQ(e.SharedLayerName(), "a");
    EXPECT_EQ(e.Filename(), "a");
    EXPECT_EQ(e.Email(), "b");
}
} // namespace
