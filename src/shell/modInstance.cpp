#include "modInstance.h"

#include "foundation/cSharedLogging.h"
#include "platform/InstanceChannel.h"
#include "platform/Prompter.h"
#include "runtime/Clock.h"

#include <QThread>

namespace modInstance {

bool AlreadyRunning(InstanceChannel& channel)
{
    if (channel.TryLock())
        return false;
    // A live copy holds the lock. It may still be starting (no hidden window yet), so the command
    // is retried for a few seconds before giving up; two full copies must never run side by side.
    const qint64 until = Clock::MonotonicMs() + 3000;
    for (;;) {
        if (channel.Send(QStringLiteral("SHOW"), 500))
            return true;
        if (Clock::MonotonicMs() >= until)
            break;
        QThread::msleep(250);
        if (channel.TryLock())
            return false; // the other copy ended meanwhile
    }
    Log().LogEvent(QStringLiteral("Unable to find instance of Zov"));
    Prompter::Instance().MsgBox(QStringLiteral("Zov2 is already running."));
    return true;
}

} // namespace modInstance
