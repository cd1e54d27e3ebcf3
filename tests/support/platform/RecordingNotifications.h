#pragma once
#include "platform/DesktopNotifications.h"

#include <vector>

// Desktop notifications for tests: records what was sent and closed, and answers for the user.
// Installed as the program-wide instance for its lifetime.
class RecordingNotifications : public DesktopNotifications
{
    Q_OBJECT
public:
    struct Sent
    {
        Handle handle = 0;
        Handle replaces = 0;
        DesktopNotice notice;
    };

    RecordingNotifications();
    ~RecordingNotifications() override;

    Handle Notify(const DesktopNotice& notice, Handle replaces = 0) override;
    void Close(Handle handle) override;

    // The user chose the action `key` on the notification; the server then takes it away.
    void Answer(Handle handle, const QString& key);

    std::vector<Sent> sent;
    std::vector<Handle> closed;

private:
    Handle next_ = 1;
};
