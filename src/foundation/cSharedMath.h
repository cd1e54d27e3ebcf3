#pragma once
#include "cSharedDateSubs.h"
#include "runtime/Value.h"

#include <QString>

// Small numeric helpers over loosely typed values; number texts follow the locale's decimal
// comma as the locale probe found it.
class cSharedMath
{
public:
    explicit cSharedMath(cSharedDateSubs& dateSubs = DateSubs());

    // Both Null gives 0, one Null the other; otherwise the larger (smaller) by the run time's
    // comparison. SetToMin passes over a first value of 0.
    Value SetToMax(const Value& FirstValue, const Value& SecondValue) const;
    Value SetToMin(const Value& FirstValue, const Value& SecondValue) const;
    // The smaller of two values, passing over zeros; Empty when either is Null. Failures pass
    // to the caller.
    Value LowestNonZero(const Value& One, const Value& Two) const;
    // FirstFig / SecondFig - 1, with a zero divisor counting as a quotient of 0.
    float Percentage(const Value& FirstFig, const Value& SecondFig) const;
    // 100 * SecondFig / FirstFig, 0 when FirstFig is 0.
    float RealPercent(const Value& FirstFig, const Value& SecondFig) const;
    // The leading number of the text with "." as the decimal point (a decimal comma is read as
    // one), rounded to the four decimals of a currency value.
    double fCur(const QString& ValueText) const;
    // The value with exactly Decimals decimals (at most 4) after a point that is always
    // written, in the locale's decimal mark.
    QString fFormat(const Value& Number, int Decimals) const;

private:
    cSharedDateSubs& dateSubs_;
};

// The program-wide instance, created on first use.
cSharedMath& MathSubs();
