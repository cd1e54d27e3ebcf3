#pragma once
#include "OleDate.h"

#include <QLocale>
#include <QString>
#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>

// Base of objects that a Value or a collection of values can hold.
class RtObject
{
public:
    virtual ~RtObject() = default;
};

// The run time's variant, with its conversions.
class Value
{
public:
    enum class Type { Empty, Null, Boolean, Integer, Long, Single, Double, Date, String, Object };

    Value() = default;
    Value(bool b) : data_(b) {}
    Value(int16_t i) : data_(i) {}
    Value(int32_t l) : data_(l) {}
    Value(float f) : data_(f) {}
    Value(double d) : data_(d) {}
    Value(OleDate d) : data_(d) {}
    Value(QString s) : data_(std::move(s)) {}
    Value(const char* s) : data_(QString::fromUtf8(s)) {}
    Value(std::shared_ptr<RtObject> o) : data_(std::move(o)) {}
    static Value Null()
    {
        Value v;
        v.data_ = NullTag{};
        return v;
    }

    Type type() const { return Type(data_.index()); }
    bool isEmpty() const { return type() == Type::Empty; }
    bool isNull() const { return type() == Type::Null; }
    bool isString() const { return type() == Type::String; }
    bool isObject() const { return type() == Type::Object; }
    // Boolean, the integer and floating types and dates: values with a number.
    bool isNumber() const;

    // Raw access; each raises 13 when the value is of another type.
    bool asBool() const;
    double asDouble() const; // any number type
    OleDate asDate() const;
    const QString& asString() const;
    std::shared_ptr<RtObject> asObject() const;

    // Same type and same contents (not the run time's loose comparison).
    friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

private:
    struct NullTag
    {
        bool operator==(const NullTag&) const = default;
    };
    std::variant<std::monostate, NullTag, bool, int16_t, int32_t, float, double, OleDate, QString,
                 std::shared_ptr<RtObject>>
        data_;
};

// The number at the start of a text, as the run time's Val reads it: blanks, tabs and line
// feeds are skipped anywhere, "." is the decimal point, &H and &O prefixes give hex and octal.
double Val(const QString& text);
// Whether Val may read on past this character: every other character ends its reading, so a text's
// number is that of its beginning up to and with the first such character.
bool ValReadsOnPast(QChar c);
// A number written with "." as its decimal point (an optional sign, digits, an exponent), read
// the same under every locale; 0 when the text holds none. Stops at the first other character.
double PointNumber(std::string_view text);

// Conversions that raise 13 on a text that is no number, 94 on Null and 6 on overflow.
// Halves round to even. Texts may hold "True" and "False", a locale or "." decimal point,
// and &H/&O numbers.
int16_t CInt(const Value& v);
int32_t CLng(const Value& v);
double CDbl(const Value& v);
bool CBool(const Value& v);
QString CStr(const Value& v, const QLocale& locale = QLocale::system());
// Rounds halves to even (banker's rounding), as the run time's integer conversions do.
double RoundHalfEven(double x);

// A number as the run time prints it: up to 15 significant digits (7 for Single), no
// trailing zeros, no zero before the decimal point (".5"), exponent form as "1E+15".
QString NumberText(double d, bool single, QChar decimalPoint = QLatin1Char('.'));

// The form in which a print statement writes a value: texts as they stand, numbers with a
// blank (or "-") in front and a blank after, dates in the short date form with the time when
// it is not midnight, True/False for Booleans, "Null" for Null, nothing for Empty.
QString PrintForm(const Value& v, const QLocale& locale = QLocale::system());

// The short date form of the locale with a four-digit year, and the time when not midnight.
QString DateText(OleDate d, const QLocale& locale = QLocale::system());

// The run time's comparison of two values for sorting: numbers by value, texts code unit by
// code unit, a number before a text. Null compares equal to everything so it never moves.
int CompareValues(const Value& a, const Value& b);
