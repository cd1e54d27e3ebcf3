#include "DesktopNotifications.h"

#include "DBusNotifications.h"

namespace {
DesktopNotifications* installed = nullptr;
} // namespace

DesktopNotifications& DesktopNotifications::Instance()
{
    if (installed)
        return *installed;
    static DBusNotifications dbus;
    return dbus;
}

void DesktopNotifications::SetInstance(DesktopNotifications* notifications)
{
    installed = notifications;
}
