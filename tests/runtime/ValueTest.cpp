/*
 * Tests the run-time value conversions. Val and PointNumber read the leading number of a text;
 * CInt, CLng and CBool convert with the run time's rounding and errors; PrintForm and CStr give a
 * value's text; CompareValues orders values. Errors are expected as 13 for text that is no number,
 * 94 for Null and 6 for overflow. The German-locale test checks that the C library's decimal comma
 * does not reach these numbers.
 */
#include "runtime/Value.h"
#include "ErrorOf.h"
#include "ScopedCLocale.h"
#include "runtime/RuntimeError.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(ValueVal, ReadsTheLeadingNumberAsTheRunTimeDoes)
{
    // Blanks inside the digits are skipped, so "  1 2 3" is 123; D marks an exponent like E, and
    // reading stops at the first other character, a carriage return included. Four hex digits read
    // as a 16-bit signed number, so &HFFFF is -1 while &H10000 is 65536, and &HFFFFFFFF is -1 as a
    // 32-bit one. &17 is octal like &O17.
    struct Case
    {
        const char* text;
        double expected;
    } cases[] = {
        {"", 0},        {"  1 2 3", 123},   {"12abc", 12},      {"1.5.3", 1.5},   {" .5", 0.5},
        {"-  5", -5},   {"1e3", 1000},      {"2D2", 200},       {"1e", 1},        {"&HFF", 255},
        {"&HFFFF", -1}, {"&H10000", 65536}, {"&HFFFFFFFF", -1}, {"&O17", 15},     {"&17", 15},
        {"abc", 0},     {"\t\n7", 7},       {"-", 0},           {" 1234 ", 1234}, {"-1 ", -1},
        {"3\r4", 3},    {"+8", 8},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Val(QString::fromLatin1(c.text)), c.expected) << c.text;
}

// The application takes the C library's locale from the user's, so a German user's program
// runs with a decimal comma there; the run time's numbers must not follow it.
TEST(ValueUnderGermanLocale, NumbersReadAndPrintWithAPoint)
{
    // ScopedCLocale sets the C library's locale for this scope; Active is false when the system
    // lacks that locale.
    const ScopedCLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.Active()) << "de_DE.UTF-8 is missing: run scripts/setup.sh";
    EXPECT_DOUBLE_EQ(Val("15.5"), 15.5);
    EXPECT_DOUBLE_EQ(Val(" 1e-3"), 0.001);
    EXPECT_DOUBLE_EQ(PointNumber("-2.25e2"), -225);
    EXPECT_EQ(PrintForm(1.5, QLocale::c()), " 1.5 ");
    EXPECT_EQ(PrintForm(int32_t(1234), QLocale::c()), " 1234 ");
    EXPECT_EQ(CStr(Value(2.5e-7), QLocale::c()), "2.5E-07");
    EXPECT_DOUBLE_EQ(CDbl(Value("15.5")), 15.5);
}

TEST(ValuePointNumber, ReadsTheLeadingNumberAndHoldsTheLimitsOfADouble)
{
    EXPECT_DOUBLE_EQ(PointNumber("+8"), 8);
    EXPECT_DOUBLE_EQ(PointNumber(".5x"), 0.5);
    EXPECT_DOUBLE_EQ(PointNumber("abc"), 0);
    // Exponents past a double's range give infinity, or 0 below it, rather than an error.
    EXPECT_EQ(PointNumber("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(PointNumber("-1e400"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(PointNumber("1e-400"), 0.0);
}

TEST(ValueConversions, IntegersRoundHalvesToEvenAndOverflowWithSix)
{
    // Halves round to even: 2.5 gives 2 and 3.5 gives 4. 32767.5 rounds to 32768, past the 16-bit
    // limit, so it raises 6, while -32768.5 rounds to -32768 and fits. Text must be a whole
    // number: "12abc" raises 13 here, though Val reads 12 from it.
    struct Case
    {
        Value v;
        int expected; // CInt result, or -(error number)
    } cases[] = {
        {2.5, 2},           {3.5, 4},       {-2.5, -2},       {-3.5, -4},
        {0.5, 0},           {1.5, 2},       {32767.4, 32767}, {32767.5, -6},
        {-32768.5, -32768}, {-32769.0, -6}, {Value(), 0},     {Value::Null(), -94},
        {true, -1},         {false, 0},     {" 1234 ", 1234}, {"-1 ", -1},
        {"True", -1},       {"false", 0},   {"&H10", 16},     {"", -13},
        {"abc", -13},       {"12abc", -13}, {"2.5", 2},
    };
    for (const auto& c : cases) {
        int got = 0;
        const int err = ErrorOf([&] { got = CInt(c.v); });
        // A raised error is stored as its negative so that one int column holds both results and
        // errors.
        EXPECT_EQ(err ? -err : got, c.expected) << qPrintable(PrintForm(c.v));
    }
    EXPECT_EQ(CLng(Value(" 100000 ")), 100000);
    EXPECT_EQ(CLng(Value(2147483647.4)), 2147483647);
    EXPECT_EQ(ErrorOf([] { CLng(Value(2147483647.5)); }), rterr::Overflow);
    EXPECT_EQ(CLng(Value(OleDate(46000.75))), 46001);
}

TEST(ValueConversions, BooleansFromText)
{
    // Any non-zero number, given as a number or as text like "2.5", is True; text that is neither
    // a number nor True or False raises 13.
    struct Case
    {
        Value v;
        int expected; // 1 true, 0 false, -(error)
    } cases[] = {
        {"True", 1},          {" TRUE ", 1},   {"False", 0}, {"false", 0}, {"-1", 1},
        {" 0 ", 0},           {"2.5", 1},      {"yes", -13}, {"", -13},    {Value(), 0},
        {Value::Null(), -94}, {int32_t(7), 1}, {0.0, 0},
    };
    for (const auto& c : cases) {
        bool got = false;
        const int err = ErrorOf([&] { got = CBool(c.v); });
        EXPECT_EQ(err ? -err : int(got), c.expected);
    }
}

TEST(ValuePrintForm, NumbersCarryTheSignPlaceAndATrailingBlank)
{
    // Non-negative numbers get a blank in the sign place and every number gets a trailing blank. A
    // leading 0 before the point is dropped and 15 significant digits are kept. 1E15 and 1E-05
    // switch to exponent form, while 123456789012345 and .0001 do not. The float 1.1f prints as
    // 1.1, not with a double's extra digits.
    const QLocale c = QLocale::c();
    EXPECT_EQ(PrintForm(int16_t(-1), c), "-1 ");
    EXPECT_EQ(PrintForm(int16_t(0), c), " 0 ");
    EXPECT_EQ(PrintForm(int32_t(1234), c), " 1234 ");
    EXPECT_EQ(PrintForm(0.5, c), " .5 ");
    EXPECT_EQ(PrintForm(-0.25, c), "-.25 ");
    EXPECT_EQ(PrintForm(1.0 / 3.0, c), " .333333333333333 ");
    EXPECT_EQ(PrintForm(1e15, c), " 1E+15 ");
    EXPECT_EQ(PrintForm(123456789012345.0, c), " 123456789012345 ");
    EXPECT_EQ(PrintForm(0.00001, c), " 1E-05 ");
    EXPECT_EQ(PrintForm(0.0001, c), " .0001 ");
    EXPECT_EQ(PrintForm(float(1.1f), c), " 1.1 ");
    EXPECT_EQ(PrintForm(QString("a, b"), c), "a, b");
    EXPECT_EQ(PrintForm(Value(), c), "");
    EXPECT_EQ(PrintForm(true, c), "True");
    EXPECT_EQ(PrintForm(Value::Null(), c), "Null");
    EXPECT_EQ(PrintForm(2.5, QLocale(QLocale::German)), " 2,5 ");
}

TEST(ValuePrintForm, DatesUseTheShortFormWithFourDigitYearsAndTimeOnlyWhenSet)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const OleDate d = OleDate::DateSerial(2026, 12, 14);
    EXPECT_EQ(PrintForm(d, us), "12/14/2026");
    EXPECT_TRUE(PrintForm(OleDate(d.Serial() + 0.5), us).startsWith("12/14/2026 12:00:00"));
}

TEST(ValueCompare, NumbersByValueTextsByCodeUnitNumbersFirst)
{
    // Texts compare by code unit, so "Zulu" (Z is 90) sorts before "alpha" (a is 97). A number
    // sorts before any text, and Null compares equal to text here.
    EXPECT_LT(CompareValues(Value("Zulu"), Value("alpha")), 0);
    EXPECT_LT(CompareValues(Value(2.0), Value(int16_t(10))), 0);
    EXPECT_LT(CompareValues(Value(int16_t(99)), Value("1")), 0);
    EXPECT_EQ(CompareValues(Value::Null(), Value("x")), 0);
    EXPECT_EQ(CompareValues(Value("b"), Value("b")), 0);
}

TEST(ValueStr, TextOfValues)
{
    EXPECT_EQ(CStr(Value(int16_t(-5)), QLocale::c()), "-5");
    EXPECT_EQ(CStr(Value(false), QLocale::c()), "False");
    EXPECT_EQ(ErrorOf([] { CStr(Value::Null()); }), rterr::InvalidUseOfNull);
}

} // namespace
