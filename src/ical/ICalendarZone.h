#pragma once
#include <QByteArray>

struct _icaltimezone;

// The system's time zone as libical knows it, shared by the export and the import.
namespace ICalendarZone {
// The zone of local time, or nullptr when libical has no data for it (times are then floating).
_icaltimezone* Local();
// The name written as TZID for the local zone: its location ("Europe/Berlin"), which receivers
// resolve even without the VTIMEZONE; "" when times are UTC or floating.
QByteArray LocalName();
} // namespace ICalendarZone
