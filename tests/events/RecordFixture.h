#pragma once
#include <QByteArray>
#include <QDate>
#include <QtEndian>
#include <bit>
#include <vector>

// Version-2 record files written byte by byte, for the tests of their reader and of the start-up
// conversion.

inline double Serial(int y, int m, int d)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

// One 498-byte record, written field by field at the offsets of the version-2 record type.
struct Record
{
    QByteArray bytes = QByteArray(498, '\0');

    Record& i16(int at, int16_t v)
    {
        qToLittleEndian<qint16>(v, bytes.data() + at);
        return *this;
    }
    Record& i32(int at, int32_t v)
    {
        qToLittleEndian<qint32>(v, bytes.data() + at);
        return *this;
    }
    Record& date(int at, double serial)
    {
        qToLittleEndian<quint64>(std::bit_cast<quint64>(serial), bytes.data() + at);
        return *this;
    }
    // Left-aligned and padded with blanks, as both writers store texts.
    Record& text(int at, int width, const QByteArray& t)
    {
        bytes.replace(at, width, t.leftJustified(width, ' ', true));
        return *this;
    }
    // Raw bytes, exactly as given, for fields that hold NULs or other junk.
    Record& raw(int at, const QByteArray& b)
    {
        bytes.replace(at, b.size(), b);
        return *this;
    }

    Record& deleted(int16_t v) { return i16(0, v); }
    Record& due(double serial) { return date(2, serial); }
    Record& desc(const QByteArray& t) { return text(18, 200, t); }
    Record& id(const QByteArray& t) { return text(232, 12, t); }
    Record& layer(int16_t v) { return i16(272, v); }
    Record& owner(const QByteArray& t) { return text(274, 14, t); }
    Record& filename(const QByteArray& t) { return text(300, 150, t); }
    Record& email(const QByteArray& t) { return text(450, 48, t); }
};

// A record as the version-2 program wrote it: every text field blank-padded.
inline Record MainRecord(const QByteArray& id, const QByteArray& desc)
{
    Record r;
    return r.desc(desc).id(id).owner("bob").filename("").email("");
}

// A record as the converter wrote it: a zero-filled buffer, a 16-character owner field over
// bytes 274-289 and nothing after the alarm time.
inline Record ConverterRecord(const QByteArray& id, const QByteArray& desc, const QByteArray& owner16)
{
    Record r;
    return r.desc(desc).id(id).text(274, 16, owner16);
}

inline QByteArray Join(const std::vector<Record>& records)
{
    QByteArray out;
    for (const Record& r : records)
        out += r.bytes;
    return out;
}
