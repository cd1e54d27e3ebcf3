/*
 * Records sent and closed notifications, and through Answer emits the action and close signals a
 * notification server would.
 */
#include "RecordingNotifications.h"

RecordingNotifications::RecordingNotifications()
{
    DesktopNotifications::SetInstance(this);
}

RecordingNotifications::~RecordingNotifications()
{
    DesktopNotifications::SetInstance(nullptr);
}

DesktopNotifications::Handle RecordingNotifications::Notify(const DesktopNotice& notice, Handle replaces)
{
    // A nonzero replaces keeps its handle: replacing 3 records handle 3 again and leaves next_
    // alone.
    const Handle handle = replaces ? replaces : next_++;
    sent.push_back({handle, replaces, notice});
    return handle;
}

void RecordingNotifications::Close(Handle handle)
{
    closed.push_back(handle);
}

void RecordingNotifications::Answer(Handle handle, const QString& key)
{
    Q_EMIT ActionInvoked(handle, key);
    Q_EMIT Closed(handle);
}
