#include "Cp1252.h"

#include <cstring>

#include <QList>
#include <array>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
// 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace

namespace Cp1252 {

QChar ToUnicode(unsigned char byte)
{
    return (byte >= 0x80 && byte < 0xA0) ? QChar(kHigh[byte - 0x80]) : QChar(char16_t(byte));
}

int FromUnicode(char32_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return int(ch);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch)
            return 0x80 + i;
    return -1;
}

namespace {
// Every byte through one table: event files decode most of their texts here.
constexpr std::array<char16_t, 256> kTable = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
    return t;
}();

#ifdef __SSE2__
// Sixteen bytes widened to their characters in one step; gives the bits of the bytes with their
// high bit set, which the table must decode, and writes nothing when there are any.
unsigned widen16(const unsigned char* s, char16_t* d)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const unsigned high = unsigned(_mm_movemask_epi8(bytes));
    if (high == 0) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(bytes, zero));
    }
    return high;
}

// Where the first "%" of sixteen bytes is, or 16.
unsigned firstPercent(const unsigned char* s)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('%'))));
    return found != 0 ? unsigned(__builtin_ctz(found)) : 16;
}
#endif
} // namespace

void DecodeInto(const char* data, qsizetype size, char16_t* d)
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
#ifdef __SSE2__
    for (; i + 16 <= size; i += 16)
        if (widen16(s + i, d + i) != 0)
            for (qsizetype k = i; k < i + 16; ++k)
                d[k] = kTable[s[k]];
#endif
    for (; i < size; ++i)
        d[i] = kTable[s[i]];
}

namespace {
int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const unsigned lower = c | 0x20u;
    return lower >= 'a' && lower <= 'f' ? int(lower - 'a') + 10 : -1;
}
} // namespace

qsizetype DecodePercentEncoded(const char* data, qsizetype n, char16_t* out, int (*oddCode)(char, char))
{
    // A code takes three bytes for one character, so the text never needs more room than its bytes.
    return DecodePercentEncoded(data, n, out, out + n, oddCode);
}

qsizetype PercentDecodedLength(const char* data, qsizetype n)
{
    qsizetype length = n;
    // Every "%" with two bytes after it takes them in, as the decoding does. The texts are short
    // and their codes many: a plain loop beats a search call for each.
    for (qsizetype i = 0; i < n - 2; ++i)
        if (data[i] == '%') {
            length -= 2;
            i += 2;
        }
    return length;
}

qsizetype DecodePercentEncoded(const char* data, qsizetype n, char16_t* out, const char16_t* outEnd,
                               int (*oddCode)(char, char))
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    char16_t* to = out;
    qsizetype i = 0;
    while (i < n) {
#ifdef __SSE2__
        // The plain run up to the next "%" in one step, where sixteen bytes can be read and
        // sixteen characters written.
        if (i + 16 <= n && outEnd - to >= 16 && widen16(s + i, to) == 0) {
            const unsigned run = firstPercent(s + i);
            to += run;
            i += run;
            if (run == 16)
                continue;
        }
#endif
        const unsigned char c = s[i];
        if (c != '%' || i >= n - 2) {
            *to++ = kTable[c];
            ++i;
            continue;
        }
        const int high = hexValue(s[i + 1]), low = hexValue(s[i + 2]);
        const int code = high >= 0 && low >= 0 ? high * 16 + low : oddCode(char(s[i + 1]), char(s[i + 2]));
        *to++ = kTable[static_cast<unsigned char>(code)];
        i += 3;
    }
    return to - out;
}

QString Decode(const char* data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    DecodeInto(data, size, reinterpret_cast<char16_t*>(out.data()));
    return out;
}

QString Decode(const QByteArray& bytes)
{
    return Decode(bytes.constData(), bytes.size());
}

QByteArray Encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t ch = s[i].unicode();
        if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
            out += char(ch);
            continue;
        }
        // A surrogate pair is one character the code page lacks: one "?".
        if (QChar::isHighSurrogate(ch) && i + 1 < n && s[i + 1].isLowSurrogate())
            ++i;
        const int b = FromUnicode(ch);
        out += b < 0 ? '?' : char(b);
    }
    return out;
}

QString Unstorable(const QString& text)
{
    QList<char32_t> missing;
    for (char32_t ch : text.toUcs4())
        if (FromUnicode(ch) < 0 && !missing.contains(ch))
            missing.append(ch);
    return QString::fromUcs4(missing.constData(), missing.size());
}

QString UnstorableMessage(const QString& field, const QString& text)
{
    const QString missing = Unstorable(text);
    if (missing.isEmpty())
        return {};
    return field + QStringLiteral(" contains characters that cannot be stored: \"") + missing +
           QStringLiteral("\". Only the Western European character set (Windows-1252) can be kept in the "
                          "program's files; please remove or replace them.");
}

} // namespace Cp1252
