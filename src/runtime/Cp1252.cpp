#include "Cp1252.h"

#include <QList>
#include <array>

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

QString Decode(const char* data, qsizetype size)
{
    // Every byte through one table: event files decode most of their texts here.
    static constexpr std::array<char16_t, 256> kTable = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
        return t;
    }();
    QString out(size, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < size; ++i)
        d[i] = kTable[s[i]];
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
