#pragma once
#include "DesktopNotifications.h"

#include <QHash>

class QDBusPendingCallWatcher;

// Desktop notifications through org.freedesktop.Notifications on the session bus. Calls never
// wait for the server: the server's id arrives later and is matched to the program's handle. A
// server's ids mean nothing to the next one (a restarted server counts from 1 again), so they are
// forgotten when the service's name changes owner.
class DBusNotifications : public DesktopNotifications
{
    Q_OBJECT
public:
    explicit DBusNotifications(QObject* parent = nullptr);

    Handle Notify(const DesktopNotice& notice, Handle replaces = 0) override;
    void Close(Handle handle) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& key);
    void onClosed(uint id, uint reason);
    void onOwnerChanged();

private:
    struct Sent
    {
        uint serverId = 0;
        bool closeWhenKnown = false;
    };
    void answered(Handle handle, QDBusPendingCallWatcher* call);
    void closeOnServer(uint serverId);
    Handle handleOf(uint serverId) const;
    void reportOnce(const QString& why);

    Handle next_ = 1;
    QHash<Handle, Sent> sent_;
    bool reported_ = false;
};
