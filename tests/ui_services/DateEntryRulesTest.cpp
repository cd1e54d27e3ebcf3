// The date entry's rules without its window: keys, Enter's steps and turning fields into a date.
#include "ui_services/DateEntryRules.h"
#include "foundation/cSharedDateSubs.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase
{
    const char* locale;
    const char* first;
    const char* second;
    const char* year;
    int expected; // yyyymmdd, 0 for no date
};

TEST(DateEntryRulesTest, FieldsBecomeTheDateTheyNameInTheLocalesOrder)
{
    const ParseCase cases[] = {
        {"en_US", "02", "29", "2008", 20080229},
        {"en_GB", "29", "02", "2008", 20080229},
        {"en_US", "02", "29", "2009", 0},
        {"en_GB", "31", "04", "2008", 0},
        {"en_US", "13", "01", "2008", 0},
        {"en_US", "00", "01", "2008", 0},
        {"en_US", "01", "00", "2008", 0},
        {"en_US", "1", "2", "29", 20290102},
        {"en_US", "1", "2", "30", 19300102},
        {"en_US", "1", "2", "0", 20000102},
        {"en_US", "1a", "2", "2008", 0},
        {"en_US", "", "2", "2008", 0},
        {"en_US", "01", "02", "", 0},
        {"en_US", "01", "02", "-1", 0},
        {"en_US", "12", "31", "9999", 99991231},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + ' ' + c.first + '/' + c.second + '/' + c.year);
        DateEntryRules rules;
        rules.FollowLocale(cSharedDateSubs(QLocale(QString::fromLatin1(c.locale))));
        const auto date = rules.Parse(QString::fromLatin1(c.first), QString::fromLatin1(c.second),
                                      QString::fromLatin1(c.year));
        EXPECT_EQ(date ? date->Year() * 10000 + date->Month() * 100 + date->Day() : 0, c.expected);
    }
}

TEST(DateEntryRulesTest, EnterFillsTheFirstEmptyFieldThenCorrectsTheYearThenAccepts)
{
    using Step = DateEntryRules::EnterStep;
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
        {"01", "02", "89", Step::ExpandedYear, "2089"},
        {"01", "02", "90", Step::ExpandedYear, "1990"},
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

TEST(DateEntryRulesTest, FieldsTakeDigitsAndSeparatorsAndBackspaceMoveTheFocus)
{
    using Move = DateEntryRules::Move;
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
        int key = c.key;
        const QString text = QString::fromLatin1(c.text);
        const Move move =
            c.index == 2 ? DateEntryRules::YearKey(text, key) : DateEntryRules::FieldKey(c.index, text, key);
        EXPECT_EQ(move, c.move);
        EXPECT_EQ(key, c.keyAfter);
    }
}

TEST(DateEntryRulesTest, OnlyTheMonthFieldHoldsAMonthAbove12)
{
    DateEntryRules rules;
    rules.FollowLocale(cSharedDateSubs(QLocale(QStringLiteral("en_GB"))));
    EXPECT_TRUE(rules.HoldsFocus(1, QStringLiteral("13")));
    EXPECT_FALSE(rules.HoldsFocus(1, QStringLiteral("12")));
    EXPECT_FALSE(rules.HoldsFocus(0, QStringLiteral("31")));
    EXPECT_EQ(DateEntryRules::PaddedOnLeaving(QStringLiteral("7")), QStringLiteral("07"));
    EXPECT_EQ(DateEntryRules::PaddedOnLeaving(QString()), QString());
}

} // namespace
