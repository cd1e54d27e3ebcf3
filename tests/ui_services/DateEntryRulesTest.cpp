// The date entry's rules without its window: keys, Enter's steps and turning fields into a date.
#include "ui_services/DateEntryRules.h"
#include "runtime/Clock.h"

#include <gtest/gtest.h>

namespace {

// One row for Parse: the order says which of first and second is the month, and expected packs the
// result as a single number so a row can be compared in one step.
struct ParseCase
{
    DateOrder order;
    const char* first;
    const char* second;
    const char* year;
    int expected; // yyyymmdd, 0 for no date
};

// Short names so each table row fits on one line.
constexpr DateOrder kMonthFirst = DateOrder::MonthFirst;
constexpr DateOrder kDayFirst = DateOrder::DayFirst;

// Packs a date as year, month, day digits, e.g. 29 February 2008 gives 2008*10000 + 2*100 + 29 =
// 20080229, and an empty optional gives 0, the table's mark for no date.
int yyyymmdd(const std::optional<OleDate>& date)
{
    return date ? date->Year() * 10000 + date->Month() * 100 + date->Day() : 0;
}

// Clock years the tests live in; the century of a short year depends on them.
class DateEntryRulesTest : public ::testing::Test
{
protected:
    // Resetting the clock here keeps a fake time set by one test from reaching the next.
    ~DateEntryRulesTest() override { Clock::Reset(); }
    // The day and time are fixed, so only the year varies between tests.
    static void SetYear(int year) { Clock::SetFakeNow(QDateTime(QDate(year, 7, 14), QTime(15, 30))); }
};

TEST_F(DateEntryRulesTest, FieldsBecomeTheDateTheyNameInTheGivenOrder)
{
    SetYear(2026);
    // Each row names the order, so the same digits read both ways: "03" "04" "2029" is 4 March in
    // month-first order and 3 April in day-first order. Impossible days (29 February 2009, 31
    // April), month 13 or 00, day 00, letters, an empty field and a negative year all give 0.
    const ParseCase cases[] = {
        {kMonthFirst, "02", "29", "2008", 20080229}, {kDayFirst, "29", "02", "2008", 20080229},
        {kMonthFirst, "03", "04", "2029", 20290304}, {kDayFirst, "03", "04", "2029", 20290403},
        {kMonthFirst, "02", "29", "2009", 0},        {kDayFirst, "31", "04", "2008", 0},
        {kMonthFirst, "13", "01", "2008", 0},        {kDayFirst, "01", "13", "2008", 0},
        {kMonthFirst, "00", "01", "2008", 0},        {kMonthFirst, "01", "00", "2008", 0},
        {kMonthFirst, "1", "2", "0", 20000102},      {kMonthFirst, "1a", "2", "2008", 0},
        {kMonthFirst, "", "2", "2008", 0},           {kMonthFirst, "01", "02", "", 0},
        {kMonthFirst, "01", "02", "-1", 0},          {kMonthFirst, "12", "31", "9999", 99991231},
    };
    // A fresh rules object per row, because each row carries its own order; the trace names the
    // typed fields so a failing row can be found.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.first) + '/' + c.second + '/' + c.year);
        const DateEntryRules rules(c.order);
        EXPECT_EQ(yyyymmdd(rules.Parse(QString::fromLatin1(c.first), QString::fromLatin1(c.second),
                                       QString::fromLatin1(c.year))),
                  c.expected);
    }
}

// Enter writes the year out for the user to see; OK and F10 take the short year as it stands.
// Both give the year ending in the digits from 80 years back to 19 ahead of the clock's year.
TEST_F(DateEntryRulesTest, AShortYearIsTheSameYearWhicheverWayItIsAccepted)
{
    // Worked windows: at 2026 the years run 1946 to 2045, so "45" gives 2045 and "46" gives 1946;
    // at 2011 they run 1931 to 2030; at 2085 they run 2005 to 2104, so "04" gives 2104.
    const struct
    {
        int clockYear;
        const char* typed;
        int year;
    } cases[] = {
        {2026, "30", 2030}, {2026, "45", 2045}, {2026, "46", 1946}, {2026, "89", 1989},
        {2026, "90", 1990}, {2026, "08", 2008}, {2026, "00", 2000}, {2026, "99", 1999},
        {2011, "30", 2030}, {2011, "31", 1931}, {2085, "04", 2104}, {2085, "05", 2005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.clockYear) + ' ' + c.typed);
        // The clock is set per row, since each row lives in a different year.
        SetYear(c.clockYear);
        // Not const: OnEnter takes the year by reference and writes the four-digit year back into
        // it.
        QString year = QString::fromLatin1(c.typed);
        EXPECT_EQ(DateEntryRules::OnEnter(QStringLiteral("12"), QStringLiteral("25"), year),
                  DateEntryRules::EnterStep::ExpandedYear);
        EXPECT_EQ(year, QString::number(c.year));
        // The second path: Parse reads the typed short year itself. Both paths must agree, e.g.
        // 1989*10000 + 1225 = 19891225 for "89" at 2026.
        const DateEntryRules rules(kMonthFirst);
        EXPECT_EQ(
            yyyymmdd(rules.Parse(QStringLiteral("12"), QStringLiteral("25"), QString::fromLatin1(c.typed))),
            c.year * 10000 + 1225);
    }
}

TEST_F(DateEntryRulesTest, EnterFillsTheFirstEmptyFieldThenCorrectsTheYearThenAccepts)
{
    SetYear(2026);
    using Step = DateEntryRules::EnterStep;
    // The rows fill one more field each, so each row reaches the next of Enter's steps. yearAfter
    // shows that only ExpandedYear changes the year text; refused lengths of 1 and 3 digits are
    // left as typed.
    const struct
    {
        const char* first;
        const char* second;
        const char* year;
        Step step;
        const char* yearAfter;
    } cases[] = {
        {"", "", "", Step::FirstField, ""},
        {"01", "", "", Step::SecondField, ""},
        {"01", "02", "", Step::Year, ""},
        {"01", "02", "5", Step::YearLengthWrong, "5"},
        {"01", "02", "123", Step::YearLengthWrong, "123"},
        {"01", "02", "08", Step::ExpandedYear, "2008"},
        {"01", "02", "2008", Step::Accept, "2008"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + '/' + c.second + '/' + c.year);
        QString year = QString::fromLatin1(c.year);
        EXPECT_EQ(DateEntryRules::OnEnter(QString::fromLatin1(c.first), QString::fromLatin1(c.second), year),
                  c.step);
        EXPECT_EQ(year, QString::fromLatin1(c.yearAfter));
    }
}

TEST_F(DateEntryRulesTest, FieldsTakeDigitsAndSeparatorsAndBackspaceMoveTheFocus)
{
    using Move = DateEntryRules::Move;
    // keyAfter is the key as the handler leaves it: the same value means it goes on into the
    // field, 0 means it was swallowed.
    const struct
    {
        int index; // 2 is the year
        const char* text;
        int key;
        Move move;
        int keyAfter;
    } cases[] = {
        {0, "1", '7', Move::Stay, '7'}, {0, "1", 'a', Move::Stay, 0},  {0, "1", '-', Move::Next, 0},
        {1, "1", '.', Move::Next, 0},   {1, "", '/', Move::Next, 0},   {1, "", 8, Move::Previous, 0},
        {1, "1", 8, Move::Stay, 8},     {0, "", 8, Move::Stay, 8},     {2, "", 8, Move::Previous, 0},
        {2, "20", 8, Move::Stay, 8},    {2, "20", '-', Move::Stay, 0}, {2, "20", '0', Move::Stay, '0'},
        {0, "", 0x00e9, Move::Stay, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + ' ' + c.text + ' ' + std::to_string(c.key));
        // A mutable copy, because both handlers take the key by reference and may zero it.
        int key = c.key;
        const QString text = QString::fromLatin1(c.text);
        // The year has its own handler without an index; the two date fields share FieldKey, which
        // needs the index.
        const Move move =
            c.index == 2 ? DateEntryRules::YearKey(text, key) : DateEntryRules::FieldKey(c.index, text, key);
        EXPECT_EQ(move, c.move);
        EXPECT_EQ(key, c.keyAfter);
    }
}

TEST_F(DateEntryRulesTest, OnlyTheMonthFieldHoldsAMonthAbove12)
{
    // In day-first order field 1 is the month, so "13" holds the focus there. Field 0 with "31"
    // does not, since this rule checks the month only.
    const DateEntryRules rules(kDayFirst);
    EXPECT_TRUE(rules.HoldsFocus(1, QStringLiteral("13")));
    EXPECT_FALSE(rules.HoldsFocus(1, QStringLiteral("12")));
    EXPECT_FALSE(rules.HoldsFocus(0, QStringLiteral("31")));
    // A single digit gains a leading zero ("7" becomes "07"); an empty field stays empty rather
    // than becoming "0" or "00".
    EXPECT_EQ(DateEntryRules::PaddedOnLeaving(QStringLiteral("7")), QStringLiteral("07"));
    EXPECT_EQ(DateEntryRules::PaddedOnLeaving(QString()), QString());
}

} // namespace
