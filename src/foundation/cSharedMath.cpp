/*
 * Numeric helpers over loosely typed values that convert through the run time's CDbl,
 * CompareValues and Val. Every method except LowestNonZero runs its body inside Trap under
 * kModule, and its result starts as a default that only that body sets. fCur and fFormat ask the
 * cSharedDateSubs given at construction whether to swap comma and point around parsing and
 * formatting. MathSubs hands out one instance.
 */
#include "cSharedMath.h"

#include "Trap.h"
#include "runtime/RuntimeError.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kModule = "cMath";

// The run time's "= 0" against a loosely typed value: a text must read as a number (13 when
// it does not), Empty counts as 0.
bool isZero(const Value& v)
{
    return CDbl(v) == 0.0;
}

// The number with `decimals` digits after the point, rounded half away from zero on its 15
// significant digits, as the run time's formatting does (1.005 gives 1.01).
QString fixedDecimals(double x, int decimals)
{
    // NaN and infinities have no digits to round, so they raise Overflow first.
    if (!std::isfinite(x))
        throw RuntimeError(rterr::Overflow);
    const QString e = QString::number(std::fabs(x), 'e', 14); // d.dddddddddddddde+XX
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(1) + e.mid(2, ePos - 2);
    const int exponent = e.mid(ePos + 1).toInt();

    // digits holds 0.digits * 10^(exponent + 1); keep intDigits + decimals of them.
    int intDigits = exponent + 1;
    // Values below 1 get zeros in front so that the integer part is a single 0: for 0.05 the
    // exponent is -2, and two zeros give "00500000000000000" with one integer digit.
    if (intDigits < 1) {
        digits = QString(1 - intDigits, QLatin1Char('0')) + digits;
        intDigits = 1;
    }
    const qsizetype keep = intDigits + decimals;
    if (digits.size() < keep)
        digits += QString(keep - digits.size(), QLatin1Char('0'));
    // Only the first dropped digit decides. For 1.005 with two decimals, digits is
    // "100500000000000" and keep is 3. digits[3] is '5', so "100" becomes "101" and the result is
    // "1.01".
    const bool roundUp = digits.size() > keep && digits[keep] >= QLatin1Char('5');
    digits.truncate(keep);
    if (roundUp) {
        qsizetype i = keep - 1;
        // Nines carry leftwards. For 9.996 with two decimals, "999" becomes "000", and the
        // prepended 1 makes "1000" with two integer digits, giving "10.00".
        for (; i >= 0 && digits[i] == QLatin1Char('9'); --i)
            digits[i] = QLatin1Char('0');
        if (i >= 0) {
            digits[i] = QChar(digits[i].unicode() + 1);
        } else {
            digits.prepend(QLatin1Char('1'));
            ++intDigits;
        }
    }
    // Leading zeros of the integer part go, one digit stays.
    qsizetype lead = 0;
    while (lead < intDigits - 1 && digits[lead] == QLatin1Char('0'))
        ++lead;
    const QString whole = digits.mid(lead, intDigits - lead);
    const QString fraction = digits.mid(intDigits);
    // A negative value that rounds to nothing, such as -0.001 with two decimals, prints "0.00"
    // without a minus sign.
    const bool allZero =
        std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == QLatin1Char('0'); });
    return (x < 0 && !allZero ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') + fraction;
}

} // namespace

cSharedMath::cSharedMath(cSharedDateSubs& dateSubs) : dateSubs_(dateSubs) {}

// Equal values are not greater, so SecondValue is returned. Two Nulls give a 16-bit integer 0, not
// Null.
Value cSharedMath::SetToMax(const Value& FirstValue, const Value& SecondValue) const
{
    Value result;
    Trap("SetToMax", kModule, [&] {
        if (FirstValue.isNull() && SecondValue.isNull())
            result = Value(int16_t(0));
        else if (FirstValue.isNull())
            result = SecondValue;
        else if (SecondValue.isNull())
            result = FirstValue;
        else
            result = CompareValues(FirstValue, SecondValue) > 0 ? FirstValue : SecondValue;
    });
    return result;
}

// Only the first value is passed over when it is zero: SetToMin(0, 5) gives 5, but SetToMin(5, 0)
// gives 0. Equal values give SecondValue.
Value cSharedMath::SetToMin(const Value& FirstValue, const Value& SecondValue) const
{
    Value result;
    Trap("SetToMin", kModule, [&] {
        if (FirstValue.isNull() && SecondValue.isNull())
            result = Value(int16_t(0));
        else if (FirstValue.isNull())
            result = SecondValue;
        else if (SecondValue.isNull())
            result = FirstValue;
        else if (isZero(FirstValue))
            result = SecondValue;
        else
            result = CompareValues(FirstValue, SecondValue) < 0 ? FirstValue : SecondValue;
    });
    return result;
}

// With no Trap, a conversion error in isZero or CompareValues leaves this method. For example, (0,
// 7) gives 7, (3, 7) gives 3, and equal values give One.
Value cSharedMath::LowestNonZero(const Value& One, const Value& Two) const
{
    if (One.isNull() || Two.isNull())
        return Value();
    const bool oneZero = isZero(One), twoZero = isZero(Two);
    if (oneZero && twoZero)
        return Value(int16_t(0));
    if (oneZero)
        return Two;
    if (twoZero)
        return One;
    return CompareValues(Two, One) < 0 ? Two : One;
}

float cSharedMath::Percentage(const Value& FirstFig, const Value& SecondFig) const
{
    float result = 0;
    Trap("Percentage", kModule, [&] {
        const double first = CDbl(FirstFig), second = CDbl(SecondFig);
        // A zero divisor makes the quotient 0, so the result is -1. A first of 150 over a second
        // of 100 gives a quotient of 150 and a result of 0.5.
        const double quotient = second == 0.0 ? 0.0 : 100.0 * first / second;
        result = float((quotient - 100.0) / 100.0);
    });
    return result;
}

float cSharedMath::RealPercent(const Value& FirstFig, const Value& SecondFig) const
{
    float result = 0;
    Trap("RealPercent", kModule, [&] {
        const double first = CDbl(FirstFig), second = CDbl(SecondFig);
        result = first == 0.0 ? 0.0f : float(100.0 * second / first);
    });
    return result;
}

double cSharedMath::fCur(const QString& ValueText) const
{
    double result = 0;
    Trap("fCur", kModule, [&] {
        QString text = ValueText;
        // Every comma is replaced, so "1,5" reads as 1.5.
        if (dateSubs_.CommaThousandSeparator())
            text.replace(QLatin1Char(','), QLatin1Char('.'));
        // Currency holds whole ten-thousandths within a 64-bit integer.
        const double scaled = RoundHalfEven(Val(text) * 10000.0);
        // The limit is the largest 64-bit integer in ten-thousandths, about 922 trillion units. A
        // non-finite product also raises Overflow.
        if (!std::isfinite(scaled) || std::fabs(scaled) > 9.223372036854775807e18)
            throw RuntimeError(rterr::Overflow);
        result = scaled / 10000.0;
    });
    return result;
}

QString cSharedMath::fFormat(const Value& Number, int Decimals) const
{
    QString result;
    Trap("fFormat", kModule, [&] {
        // Counts above 4 are cut to 4, so fFormat(2.5, 6) gives "2.5000".
        if (Decimals < 0)
            throw RuntimeError(rterr::InvalidCall);
        QString text = fixedDecimals(CDbl(Number), std::min(Decimals, 4));
        if (dateSubs_.CommaThousandSeparator())
            text.replace(QLatin1Char('.'), QLatin1Char(','));
        result = text;
    });
    return result;
}

cSharedMath& MathSubs()
{
    static cSharedMath instance;
    return instance;
}
