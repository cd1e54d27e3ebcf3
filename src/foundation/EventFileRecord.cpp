/*
 * Reads and writes the typed fields of one fixed-length event record in place. Each accessor goes
 * straight to its field's offset in the byte buffer, which both constructors keep exactly Length
 * bytes long, so no field reads past the end.
 */
#include "EventFileRecord.h"

#include "cSharedText.h"
#include "runtime/Cp1252.h"

#include <QtEndian>
#include <bit>
#include <cmath>

namespace {
// Serials of 1 January 100 and 1 January 10000: the run time's range of dates.
constexpr double kFirstSerial = -657434.0;
constexpr double kPastLastSerial = 2958466.0;

// These checks guard the seams of the field table: the last field ends at Length, and the alarm
// time starts right after both readings of the owner.
static_assert(EventFileRecord::Email.offset + EventFileRecord::Email.width == EventFileRecord::Length);
static_assert(EventFileRecord::Owner.offset + EventFileRecord::Owner.width ==
              EventFileRecord::AlarmTime.offset);
static_assert(EventFileRecord::OwnerName.offset + EventFileRecord::OwnerName.width ==
              EventFileRecord::SharedEvent.offset);
} // namespace

EventFileRecord::EventFileRecord() : bytes_(Length, '\0') {}

EventFileRecord::EventFileRecord(QByteArray bytes) : bytes_(std::move(bytes))
{
    // A longer piece is cut to Length as well.
    bytes_.resize(Length, '\0');
}

int16_t EventFileRecord::Int16(Field f) const
{
    return qFromLittleEndian<qint16>(bytes_.constData() + f.offset);
}

void EventFileRecord::SetInt16(Field f, int16_t v)
{
    qToLittleEndian<qint16>(v, bytes_.data() + f.offset);
}

int32_t EventFileRecord::Int32(Field f) const
{
    return qFromLittleEndian<qint32>(bytes_.constData() + f.offset);
}

void EventFileRecord::SetInt32(Field f, int32_t v)
{
    qToLittleEndian<qint32>(v, bytes_.data() + f.offset);
}

double EventFileRecord::Serial(Field f) const
{
    // The eight bytes are read as a little-endian integer and then reinterpreted as a double, so
    // the stored bits come back unchanged.
    return std::bit_cast<double>(qFromLittleEndian<quint64>(bytes_.constData() + f.offset));
}

std::optional<OleDate> EventFileRecord::Date(Field f) const
{
    const double serial = Serial(f);
    // Before 1 January 100 the fraction still adds time, so -657434.5 is that day at noon.
    if (!std::isfinite(serial) || serial <= kFirstSerial - 1.0 || serial >= kPastLastSerial)
        return std::nullopt;
    return OleDate(serial);
}

void EventFileRecord::SetDate(Field f, OleDate v)
{
    qToLittleEndian<quint64>(std::bit_cast<quint64>(v.Serial()), bytes_.data() + f.offset);
}

QString EventFileRecord::Text(Field f) const
{
    return ::Text().TrimcTrim(Cp1252::Decode(bytes_.constData() + f.offset, f.width));
}

void EventFileRecord::SetText(Field f, const QString& v)
{
    // The padding and cutting apply to the encoded bytes, so exactly the field's width is replaced
    // and later fields do not shift.
    bytes_.replace(f.offset, f.width, Cp1252::Encode(v).leftJustified(f.width, ' ', true));
}

qint64 EventFileRecord::RecordsInFile(qint64 fileLength)
{
    if (fileLength <= 0)
        return 0;
    const qint64 whole = fileLength / Length;
    const qint64 rest2 = 2 * (fileLength % Length);
    // rest2 compares the leftover with half a record. 747 bytes give whole 1 and rest2 498, an
    // exact half with an odd whole, so the result is 2; 249 bytes give 0.
    if (rest2 > Length || (rest2 == Length && whole % 2 == 1))
        return whole + 1;
    return whole;
}
