/*
 * Checks for a session bus by looking at the environment and at a socket file, without connecting.
 */
#include "SessionBus.h"

#include <QFile>
#include <QtGlobal>
#include <sys/stat.h>

namespace SessionBus {

bool Reachable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st;
    return !runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace SessionBus
