#include "DesktopNotifications.h"

#include "DBusNotifications.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
DesktopNotifications* installed = nullptr;
} // namespace

DesktopNotifications& DesktopNotifications::Instance()
{
    if (installed)
        return *installed;
    // Goes with the application, while its bus connection is still there.
    static QPointer<DBusNotifications> dbus;
    if (!dbus)
        dbus = new DBusNotifications(QCoreApplication::instance());
    return *dbus;
}

void DesktopNotifications::SetInstance(DesktopNotifications* notifications)
{
    installed = notifications;
}
