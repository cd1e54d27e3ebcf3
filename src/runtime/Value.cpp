/*
 * Converts the run time's Value between types by the run time's rules. The strict getters raise 13
 * for any other type. toNumber is the common coercion path: Empty is 0, Null raises 94, and a text
 * must read whole as a number. CInt and CLng round that number half to even and range-check it,
 * while Val reads only a text's leading number and never raises. Val's numbers are read with
 * from_chars and NumberText's are written with to_chars, so the C library's locale plays no part
 * in either.
 */
#include "Value.h"

#include "runtime/Blanks.h"

#include "RuntimeError.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

bool Value::isNumber() const
{
    switch (type()) {
    case Type::Boolean:
    case Type::Integer:
    case Type::Long:
    case Type::Single:
    case Type::Double:
    case Type::Date:
        return true;
    default:
        return false;
    }
}

// No coercion here: only a held Boolean is returned, and even "True" as text raises 13; CBool does
// the converting.
bool Value::asBool() const
{
    if (auto p = std::get_if<bool>(&data_))
        return *p;
    throw RuntimeError(rterr::TypeMismatch);
}

double Value::asDouble() const
{
    switch (type()) {
    case Type::Boolean:
        // True reads as -1.0 and a Date as its serial, so noon of 31 December 1899 gives 1.5.
        return std::get<bool>(data_) ? -1.0 : 0.0;
    case Type::Integer:
        return std::get<int16_t>(data_);
    case Type::Long:
        return std::get<int32_t>(data_);
    case Type::Single:
        return std::get<float>(data_);
    case Type::Double:
        return std::get<double>(data_);
    case Type::Date:
        return std::get<OleDate>(data_).Serial();
    default:
        throw RuntimeError(rterr::TypeMismatch);
    }
}

OleDate Value::asDate() const
{
    if (auto p = std::get_if<OleDate>(&data_))
        return *p;
    throw RuntimeError(rterr::TypeMismatch);
}

const QString& Value::asString() const
{
    if (auto p = std::get_if<QString>(&data_))
        return *p;
    throw RuntimeError(rterr::TypeMismatch);
}

std::shared_ptr<RtObject> Value::asObject() const
{
    if (auto p = std::get_if<std::shared_ptr<RtObject>>(&data_))
        return *p;
    throw RuntimeError(rterr::TypeMismatch);
}

namespace {

// Hex and octal literals: four digits or fewer read as a 16-bit integer, up to eight as 32-bit.
std::optional<double> radixValue(quint64 v, int digits, int radix)
{
    // For hex the digit count decides, so a leading zero widens: &HFFFF (4 digits) is the 16-bit
    // -1, but &H0FFFF is the 32-bit 65535; for octal only the value counts.
    if (v <= 0xFFFF && (radix == 16 ? digits <= 4 : v <= 0177777))
        return double(int16_t(uint16_t(v)));
    // Up to 32 bits the pattern wraps to a signed value: &HFFFFFFFF is -1 and &H80000000 is
    // -2147483648.
    if (v <= 0xFFFFFFFFull)
        return double(int32_t(uint32_t(v)));
    return std::nullopt;
}

// Reads every hex digit whatever the radix; readRadix refuses 8 and 9 in octal by comparing with
// the radix.
int digitOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads "&H..." or "&O..." (or "&..." as octal) from position i; stops at the first foreign
// character. Returns the value and the position after the digits.
std::optional<double> readRadix(const QString& s, qsizetype& i, auto skip)
{
    if (i >= s.size() || s[i] != QLatin1Char('&'))
        return std::nullopt;
    ++i;
    // A bare "&" reads octal, so "&17" is 15; with no digits at all the value is 0.
    int radix = 8;
    if (i < s.size() && (s[i] == QLatin1Char('H') || s[i] == QLatin1Char('h'))) {
        radix = 16;
        ++i;
    } else if (i < s.size() && (s[i] == QLatin1Char('O') || s[i] == QLatin1Char('o'))) {
        ++i;
    }
    quint64 v = 0;
    int digits = 0;
    for (; i < s.size(); ++i) {
        // Val passes isValSkip, so "&H F F" reads 255; textNumber skips nothing.
        if (skip(s[i]))
            continue;
        const int d = digitOf(s[i]);
        // The first foreign character ends the number without error; textNumber then refuses it,
        // because i stops short of the end.
        if (d < 0 || d >= radix)
            break;
        v = v * radix + d;
        ++digits;
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return radixValue(v, digits, radix);
}

bool isValSkip(QChar c)
{
    // Val skips these anywhere, even between digits: "1 2" reads 12.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

QString trimBlanks(const QString& s)
{
    return TrimBlanks(s).toString();
}

// A whole text read as a number, as the run time's coercion reads it; nothing when it is none.
std::optional<double> textNumber(const QString& text)
{
    const QString s = trimBlanks(text);
    if (s.isEmpty())
        return std::nullopt;
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return -1.0;
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return 0.0;
    if (s.startsWith(QLatin1Char('&'))) {
        qsizetype i = 0;
        // Here the whole trimmed text must be the literal: "&HFF" is 255, while "&HFG" and "&19"
        // are no number.
        auto v = readRadix(s, i, [](QChar) { return false; });
        if (v && i == s.size())
            return v;
        return std::nullopt;
    }
    bool ok = false;
    // "." reads as the decimal point under every locale; a "," is left to the user's locale,
    // where it may be the decimal comma rather than a thousands separator.
    QLocale c = QLocale::c();
    // With this option the C locale refuses "1,000", so the text falls through to the system
    // locale, which decides what the comma means.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    double d = c.toDouble(s, &ok);
    if (ok)
        return d;
    QLocale sys = QLocale::system();
    d = sys.toDouble(s, &ok);
    if (ok)
        return d;
    return std::nullopt;
}

double toNumber(const Value& v)
{
    // Empty is 0 and a Boolean is -1 or 0; a text must read whole, so "12abc" raises 13 where Val
    // would give 12.
    switch (v.type()) {
    case Value::Type::Empty:
        return 0.0;
    case Value::Type::Null:
        throw RuntimeError(rterr::InvalidUseOfNull);
    case Value::Type::String: {
        auto d = textNumber(v.asString());
        if (!d)
            throw RuntimeError(rterr::TypeMismatch);
        return *d;
    }
    case Value::Type::Object:
        throw RuntimeError(rterr::TypeMismatch);
    default:
        return v.asDouble();
    }
}

template <typename T> T toInteger(const Value& v)
{
    // The range is checked on the rounded value: for Integer, 32767.5 rounds to 32768 and
    // overflows, while -32768.5 rounds to -32768 and passes; NaN raises 6 too.
    const double r = RoundHalfEven(toNumber(v));
    if (std::isnan(r) || r < double(std::numeric_limits<T>::min()) ||
        r > double(std::numeric_limits<T>::max()))
        throw RuntimeError(rterr::Overflow);
    return T(r);
}

} // namespace

// Halves go to the even neighbour: 0.5 is 0, 1.5 is 2, 2.5 is 2 and -2.5 is -2.
double RoundHalfEven(double x)
{
    if (!std::isfinite(x))
        return x;
    return std::nearbyint(x); // the default rounding mode rounds halves to even
}

bool ValReadsOnPast(QChar c)
{
    // Blanks, digits of every base it reads (those of hexadecimal include the exponent's E and D),
    // signs, the point and the letters of "&H" and "&O".
    if (isValSkip(c) || digitOf(c) >= 0)
        return true;
    switch (c.unicode()) {
    case '+': case '-': case '.': case '&': case 'h': case 'H': case 'o': case 'O':
        return true;
    default:
        return false;
    }
}

// Reads the longest number at the start and ignores the rest, never raising: "12abc" is 12, "-.5"
// is -0.5 and "abc" is 0.
double Val(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && isValSkip(text[i]))
        ++i;
    if (i < text.size() && text[i] == QLatin1Char('&')) {
        auto v = readRadix(text, i, isValSkip);
        return v.value_or(0.0);
    }
    QByteArray num;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isValSkip(c))
            continue;
        // A sign counts only as the first character kept, so "1-2" reads 1 and "+-1" reads 0.
        if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && num.isEmpty()) {
            num += char(c.unicode());
        } else if (c.unicode() >= '0' && c.unicode() <= '9') {
            num += char(c.unicode());
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            num += '.';
            point = true;
        } else {
            break;
        }
    }
    // An exponent counts only when digits came before it and after it.
    if (digits && i < text.size()) {
        const QChar e = text[i].toUpper();
        if (e == QLatin1Char('E') || e == QLatin1Char('D')) {
            qsizetype j = i + 1;
            // D is taken as E and blanks inside are skipped, so "1 D 2" reads 100; "1E" and "1Ex"
            // keep just 1.
            QByteArray exp = "e";
            while (j < text.size() && isValSkip(text[j]))
                ++j;
            if (j < text.size() && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
                exp += char(text[j++].unicode());
            bool expDigits = false;
            for (; j < text.size(); ++j) {
                if (isValSkip(text[j]))
                    continue;
                if (text[j].unicode() < '0' || text[j].unicode() > '9')
                    break;
                exp += char(text[j].unicode());
                expDigits = true;
            }
            if (expDigits)
                num += exp;
        }
    }
    // A sign or a point alone, as "-" or ".", has no digits and reads 0.
    if (!digits)
        return 0.0;
    return PointNumber(std::string_view(num.constData(), size_t(num.size())));
}

// from_chars refuses a leading "+", hence its removal; a text from_chars cannot read at all gives
// 0.
double PointNumber(std::string_view text)
{
    // strtod and printf follow the C library's locale, which the application sets from the
    // user's; from_chars and to_chars never do.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc())
        return value;
    if (error != std::errc::result_out_of_range)
        return 0.0;
    // Beyond what a double holds: infinity when too large, zero when too small.
    const bool negative = text.starts_with('-');
    std::string_view number(text.data(), size_t(end - text.data()));
    if (negative)
        number.remove_prefix(1);
    // Out of range is settled by the exponent's sign, or without one by whether the whole part is
    // all zeros: "1e400" gives infinity, "-1e-400" gives -0, and a 400-digit integer gives
    // infinity.
    const size_t e = number.find_first_of("eE");
    const bool tiny =
        e != std::string_view::npos
            ? number.substr(e + 1).starts_with('-')
            : number.substr(0, number.find('.')).find_first_not_of('0') == std::string_view::npos;
    const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -magnitude : magnitude;
}

int16_t CInt(const Value& v)
{
    return toInteger<int16_t>(v);
}

int32_t CLng(const Value& v)
{
    return toInteger<int32_t>(v);
}

double CDbl(const Value& v)
{
    return toNumber(v);
}

bool CBool(const Value& v)
{
    // A text is read as a number first, so "0.1" is True, "0" is False and "yes" raises 13; Empty
    // is False and Null raises 94.
    switch (v.type()) {
    case Value::Type::Empty:
        return false;
    case Value::Type::Null:
        throw RuntimeError(rterr::InvalidUseOfNull);
    case Value::Type::Boolean:
        return v.asBool();
    case Value::Type::String: {
        auto d = textNumber(v.asString());
        if (!d)
            throw RuntimeError(rterr::TypeMismatch);
        return *d != 0.0;
    }
    case Value::Type::Object:
        throw RuntimeError(rterr::TypeMismatch);
    default:
        return v.asDouble() != 0.0;
    }
}

// At most 7 significant digits for a Single and 15 otherwise, with trailing zeros dropped.
// Exponents from -4 to precision-1 print plainly, others in E form: 1234.5 is "1234.5", 0.00012 is
// ".00012", 1.5e-5 is "1.5E-05" and 1e15 is "1E+15".
QString NumberText(double d, bool single, QChar decimalPoint)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
    if (d == 0.0)
        return QStringLiteral("0");
    const int precision = single ? 7 : 15;
    // The buffer is zeroed and to_chars may fill at most 63 bytes, so the text always ends in a
    // zero for the scan and atoi below.
    char buf[64] = {};
    // Rounding to the precision happens here: 0.1 + 0.2 (0.30000000000000004) becomes
    // 3.00000000000000e-01 and prints ".3".
    std::to_chars(buf, buf + sizeof buf - 1, std::fabs(d), std::chars_format::scientific, precision - 1);
    // buf is "d.ddddde+XX": collect the significant digits and the decimal exponent.
    QByteArray digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    const int exp10 = std::atoi(p + 1);
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    QString out;
    if (d < 0)
        out += QLatin1Char('-');
    if (exp10 >= precision || exp10 < -4) {
        out += QLatin1Char(digits[0]);
        if (digits.size() > 1) {
            out += decimalPoint;
            out += QString::fromLatin1(digits.mid(1));
        }
        out += exp10 < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
        out += QStringLiteral("%1").arg(std::abs(exp10), 2, 10, QLatin1Char('0'));
        return out;
    }
    // No leading zero is printed before the point: 0.5 prints ".5".
    if (exp10 < 0) {
        out += decimalPoint;
        out += QString(-exp10 - 1, QLatin1Char('0'));
        out += QString::fromLatin1(digits);
        return out;
    }
    const qsizetype intDigits = exp10 + 1;
    // Whole numbers longer than their digits get zeros: 1200 keeps the digits "12" and gains "00".
    if (digits.size() <= intDigits) {
        out += QString::fromLatin1(digits);
        out += QString(intDigits - digits.size(), QLatin1Char('0'));
    } else {
        out += QString::fromLatin1(digits.left(intDigits));
        out += decimalPoint;
        out += QString::fromLatin1(digits.mid(intDigits));
    }
    return out;
}

QString DateText(OleDate d, const QLocale& locale)
{
    QString fmt = locale.dateFormat(QLocale::ShortFormat);
    // Four-digit years always: widen a lone "yy" to "yyyy".
    if (!fmt.contains(QLatin1String("yyyy")))
        fmt.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    QString timeFmt = locale.timeFormat(QLocale::LongFormat);
    timeFmt.remove(QLatin1String(" t")).remove(QLatin1Char('t'));
    timeFmt = timeFmt.trimmed();
    // SecondOfDay rounds to the nearest second, so a time under half a second counts as none and
    // only the date prints.
    const bool hasTime = d.SecondOfDay() != 0;
    // Day 0 with a time prints the time alone; day 0 without one prints the date of day 0.
    if (d.DayNumber() == 0 && hasTime)
        return locale.toString(d.ToQTime(), timeFmt);
    QString out = locale.toString(d.ToQDate(), fmt);
    if (hasTime)
        out += QLatin1Char(' ') + locale.toString(d.ToQTime(), timeFmt);
    return out;
}

QString CStr(const Value& v, const QLocale& locale)
{
    const QChar point = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
    switch (v.type()) {
    case Value::Type::Empty:
        return {};
    case Value::Type::Null:
        throw RuntimeError(rterr::InvalidUseOfNull);
    case Value::Type::Boolean:
        return v.asBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Value::Type::Single:
        return NumberText(v.asDouble(), true, point);
    case Value::Type::Integer:
    case Value::Type::Long:
    case Value::Type::Double:
        return NumberText(v.asDouble(), false, point);
    case Value::Type::Date:
        return DateText(v.asDate(), locale);
    case Value::Type::String:
        return v.asString();
    case Value::Type::Object:
        throw RuntimeError(rterr::TypeMismatch);
    }
    return {};
}

QString PrintForm(const Value& v, const QLocale& locale)
{
    // Unlike CStr, Null prints "Null" and an Object prints nothing, without raising. Numbers get a
    // trailing space and, unless negative, a leading one: 5 is " 5 " and -5 is "-5 ".
    switch (v.type()) {
    case Value::Type::Null:
        return QStringLiteral("Null");
    case Value::Type::Integer:
    case Value::Type::Long:
    case Value::Type::Single:
    case Value::Type::Double: {
        const QString n = CStr(v, locale);
        return (v.asDouble() < 0 ? QString() : QStringLiteral(" ")) + n + QLatin1Char(' ');
    }
    case Value::Type::Object:
        return {};
    default:
        return CStr(v, locale);
    }
}

int CompareValues(const Value& a, const Value& b)
{
    // Any Null or Object makes the two equal here, whatever the other side holds.
    if (a.isNull() || b.isNull() || a.isObject() || b.isObject())
        return 0;
    const bool aText = a.isString(), bText = b.isString();
    // The comparison is case-sensitive by UTF-16 code unit, so "B" sorts before "a".
    if (aText && bText)
        return a.asString().compare(b.asString(), Qt::CaseSensitive) < 0   ? -1
               : a.asString().compare(b.asString(), Qt::CaseSensitive) > 0 ? 1
                                                                           : 0;
    // Empty is "" beside a text and 0 beside a number.
    if (aText && b.isEmpty())
        return a.asString().isEmpty() ? 0 : 1;
    if (bText && a.isEmpty())
        return b.asString().isEmpty() ? 0 : -1;
    // A text beside a number, Boolean or Date always sorts above it: "1" is greater than 2.
    if (aText)
        return 1;
    if (bText)
        return -1;
    // Two Empties compare equal; a Boolean True is -1, so True sorts below False.
    const double x = a.isEmpty() ? 0.0 : a.asDouble();
    const double y = b.isEmpty() ? 0.0 : b.asDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}
