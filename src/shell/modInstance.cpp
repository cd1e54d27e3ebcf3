#include "modInstance.h"

#include "platform/InstanceChannel.h"
#include "platform/Prompter.h"

#include <cstdio>

namespace modInstance {

namespace {
// Told on stderr and in a message. Not in the log: the log is a file of the running copy, and no
// file of the user is written by two processes.
int tell(const QString& message)
{
    std::fprintf(stderr, "Zov2: %s\n", qPrintable(message));
    Prompter::Instance().MsgBox(message, Prompter::Buttons::OK, Prompter::Icon::Exclamation);
    return 1;
}
} // namespace

int HandOver(InstanceChannel& channel)
{
    if (channel.TryLock())
        return -1;
    if (const QString fault = channel.LockFault(); !fault.isEmpty())
        return tell(
            QStringLiteral("Zov2 cannot tell whether another copy runs on your events: its lock file ") +
            channel.LockPath() + QLatin1Char(' ') + fault +
            QStringLiteral(". Zov2 ends without changing anything."));
    // A live copy holds the lock. It may still be starting (no hidden window yet), so the command
    // is retried for a few seconds; two full copies must never run side by side.
    switch (channel.Reach([&] { return channel.Send(QStringLiteral("SHOW"), 500); }, 3000)) {
    case InstanceChannel::Reached::Answered:
        return 0;
    case InstanceChannel::Reached::LockTaken:
        return -1; // the other copy ended meanwhile
    case InstanceChannel::Reached::NoAnswer:
        break;
    }
    const QString holder = channel.Holder();
    return tell(QStringLiteral("Zov2 is already running") +
                (holder.isEmpty() ? QString() : QStringLiteral(" (") + holder + QLatin1Char(')')) +
                QStringLiteral(" but does not answer. This copy ends without changing anything; once the "
                               "running copy has ended, start Zov2 again."));
}

} // namespace modInstance
