/*
 * Checks the number helpers of cSharedMath under an English and a German locale. It covers the
 * ordering of mixed values, the lowest non-zero value, percentages, reading a currency amount from
 * text and formatting with fixed decimals. The fixture installs its own log as the program log. A
 * helper that catches its own failure is then checked by the entry it leaves there, built by
 * trailEntry in the same words the helpers use.
 */
#include "TempProgramFolder.h"
#include "ValuePrint.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedMath.h"
#include "runtime/RuntimeError.h"

#include <gtest/gtest.h>

namespace {

const Value Null = Value::Null();

// Wraps a number as a 16-bit integer Value, so the cases mix integer, double and text operands
// explicitly.
Value I(int16_t i)
{
    return Value(i);
}

// An English and a German reading of numbers, each with its own log for the probe's entries.
class MathTest : public ::testing::Test
{
protected:
    void SetUp() override { SetProgramLog(&log); }
    void TearDown() override { SetProgramLog(nullptr); }
    // Expected log line for a failure the helper handled itself: the standard description, the
    // error number in brackets, then the procedure and module cMath.
    QString trailEntry(int number, const char* procedure) const
    {
        return RuntimeError::StandardDescription(number) + " (" + QString::number(number) + ") in " +
               procedure + " of module cMath";
    }

    // Declaration order is construction order: the folder exists before the log writes into it,
    // and each date helper exists before the cSharedMath that is built from it.
    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
    cSharedDateSubs enSubs{QLocale("en_US")}, deSubs{QLocale("de_DE")};
    cSharedMath en{enSubs}, de{deSubs};
};

TEST_F(MathTest, SetToMaxAndSetToMinPassOverNullAndMinOverAFirstZero)
{
    struct Case
    {
        Value first, second, max, min;
    };
    // SetToMin passes over a first operand of zero ({0, 5} gives 5) but not a second one ({5, 0}
    // gives 0); a null operand yields the other one, and two nulls yield 0.
    const Case cases[] = {
        {I(0), I(5), I(5), I(5)},   {I(5), I(0), I(5), I(0)},
        {Null, I(7), I(7), I(7)},   {I(7), Null, I(7), I(7)},
        {Null, Null, I(0), I(0)},   {I(3), 8.5, 8.5, I(3)},
        {-2.0, I(-3), -2.0, I(-3)}, {I(4), I(4), I(4), I(4)},
        {"12", "9", "9", "12"}, // two texts compare as texts
        {I(5), "a", "a", I(5)}, // a number sorts before a text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(en.SetToMax(c.first, c.second), c.max) << ::testing::PrintToString(c.first);
        EXPECT_EQ(en.SetToMin(c.first, c.second), c.min) << ::testing::PrintToString(c.first);
    }
}

TEST_F(MathTest, SetToMinOfATextThatIsNoNumberGivesAnUnsetValueAndATrailEntry)
{
    EXPECT_EQ(en.SetToMin("abc", I(5)), Value());
    EXPECT_EQ(log.CurrentAction(), trailEntry(rterr::TypeMismatch, "SetToMin"));
}

TEST_F(MathTest, LowestNonZeroPassesOverZerosAndIsEmptyForNull)
{
    struct Case
    {
        Value one, two, expected;
    };
    // Zeros are skipped unless both are zero, a negative counts as lowest, and any null makes the
    // result unset rather than zero.
    const Case cases[] = {
        {I(3), I(8), I(3)},    {I(8), I(3), I(3)},    {I(0), I(4), I(4)},    {I(4), I(0), I(4)},
        {I(0), I(0), I(0)},    {I(-2), I(1), I(-2)},  {I(5), 5.0, I(5)}, // equal: the first one
        {Null, I(4), Value()}, {I(4), Null, Value()}, {Null, I(0), Value()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(en.LowestNonZero(c.one, c.two), c.expected) << ::testing::PrintToString(c.one);
}

TEST_F(MathTest, LowestNonZeroPassesItsFailuresToTheCaller)
{
    try {
        en.LowestNonZero("abc", I(1));
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), rterr::TypeMismatch);
    }
    // The failure is thrown to the caller rather than logged, so nothing is left pending.
    EXPECT_EQ(log.PendingActions(), 0);
}

TEST_F(MathTest, PercentagesAndTheirZeroDivisors)
{
    // Percentage gives the change relative to the second value, (150 - 100) / 100 = 0.5 and (50 -
    // 100) / 100 = -0.5, and -1 when that value is zero; RealPercent gives the second as a percent
    // of the first, 50 / 200 * 100 = 25, and 0 when the first is zero.
    EXPECT_FLOAT_EQ(en.Percentage(I(150), I(100)), 0.5f);
    EXPECT_FLOAT_EQ(en.Percentage(I(50), I(100)), -0.5f);
    EXPECT_FLOAT_EQ(en.Percentage(I(5), I(0)), -1.0f);
    EXPECT_FLOAT_EQ(en.Percentage("3", 2.0), 0.5f);
    EXPECT_FLOAT_EQ(en.RealPercent(I(200), I(50)), 25.0f);
    EXPECT_FLOAT_EQ(en.RealPercent(I(0), I(50)), 0.0f);
    EXPECT_FLOAT_EQ(en.RealPercent(I(3), I(1)), float(100.0 / 3.0));
}

TEST_F(MathTest, PercentagesOfNullOrTextGiveZeroAndATrailEntry)
{
    EXPECT_EQ(en.Percentage(Null, I(5)), 0.0f);
    EXPECT_EQ(log.CurrentAction(), trailEntry(rterr::InvalidUseOfNull, "Percentage"));
    EXPECT_EQ(en.RealPercent(I(5), "x"), 0.0f);
    EXPECT_EQ(log.CurrentAction(), trailEntry(rterr::TypeMismatch, "RealPercent"));
}

TEST_F(MathTest, fCurReadsTheLeadingNumberWithTheLocalesDecimalMark)
{
    struct Case
    {
        const cSharedMath& math;
        const char* text;
        double expected;
    };
    // English stops at a comma ("1,5" gives 1); German takes either mark and stops at the second
    // ("1.234,56" gives 1.234); results keep four decimals, so 12.34567 becomes 12.3457 and
    // 0.00004 becomes 0.
    const Case cases[] = {
        {en, "1.5", 1.5},        {en, "1,5", 1.0}, {en, " 3.25 EUR", 3.25}, {en, "12.34567", 12.3457},
        {en, "0.00004", 0.0},    {en, "abc", 0.0}, {en, "", 0.0},           {de, "1,5", 1.5},
        {de, "1.234,56", 1.234}, {de, "1.5", 1.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.math.fCur(c.text), c.expected) << c.text;
    EXPECT_EQ(log.PendingActions(), 10); // only the two probes
}

TEST_F(MathTest, fCurBeyondTheCurrencyRangeGivesZeroAndATrailEntry)
{
    EXPECT_EQ(en.fCur("1e20"), 0.0);
    EXPECT_EQ(log.CurrentAction(), trailEntry(rterr::Overflow, "fCur"));
}

TEST_F(MathTest, fFormatWritesExactlyTheDecimalsAndAlwaysThePoint)
{
    struct Case
    {
        const cSharedMath& math;
        Value value;
        int decimals;
        const char* expected;
    };
    // More than four decimals are cut to four (9 requested gives 3.1416), the mark is written even
    // with none, and a result that rounds to zero loses its minus sign.
    const Case cases[] = {
        {en, 2.4, 0, "2."},       {en, 2.5, 0, "3."}, // halves away from zero
        {en, -2.345, 2, "-2.35"}, {en, 1.005, 2, "1.01"},      {en, 3.14159, 9, "3.1416"},
        {en, 0.05, 4, "0.0500"},  {en, 9.99996, 4, "10.0000"}, {en, 1234567.891, 1, "1234567.9"},
        {en, -0.001, 2, "0.00"},  {en, "2.5", 1, "2.5"},       {en, I(7), 3, "7.000"},
        {de, 2.4, 0, "2,"},       {de, 1234.5, 2, "1234,50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.math.fFormat(c.value, c.decimals), c.expected) << c.expected;
}

TEST_F(MathTest, fFormatOfNullOrANegativeCountGivesEmptyTextAndATrailEntry)
{
    EXPECT_EQ(en.fFormat(Null, 2), "");
    EXPECT_EQ(log.CurrentAction(), trailEntry(rterr::InvalidUseOfNull, "fFormat"));
    EXPECT_EQ(en.fFormat(1.5, -1), "");
    EXPECT_EQ(log.CurrentAction(), trailEntry(rterr::InvalidCall, "fFormat"));
}

} // namespace
