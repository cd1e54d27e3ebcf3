/*
 * Finds the system time zone in libical: UTC aliases map to libical's UTC zone, any other
 * identifier to its built-in zone of that name.
 */
#include "ICalendarZone.h"

#include <QTimeZone>
#include <libical/ical.h>

namespace ICalendarZone {

namespace {
bool IsUtcName(const QByteArray& id)
{
    return id == "UTC" || id == "Etc/UTC" || id == "Etc/GMT" || id == "GMT" || id == "Universal" ||
           id == "Zulu";
}
} // namespace

_icaltimezone* Local()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (IsUtcName(id))
        return icaltimezone_get_utc_timezone();
    return icaltimezone_get_builtin_timezone(id.constData());
}

QByteArray LocalName()
{
    icaltimezone* zone = Local();
    // No zone, or UTC, gives an empty name, so times carry no TZID.
    if (!zone || zone == icaltimezone_get_utc_timezone())
        return {};
    return QTimeZone::systemTimeZoneId();
}

} // namespace ICalendarZone
