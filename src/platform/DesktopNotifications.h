#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

// A desktop notification as the program hands it to the desktop; the body is already escaped for
// servers that read markup.
struct DesktopNotice
{
    QString summary;
    QString body;
    // Pairs of action key and label; the key "default" is the click on the notification itself.
    QStringList actions;
    // Critical stays on screen until the user answers; normal follows the desktop's own rules.
    bool critical = false;
    // The menu entry the notification belongs to, and the icon's name or file path.
    QString desktopEntry;
    QString icon;
    // The program plays its own sound, so the desktop's is asked to stay quiet.
    bool suppressSound = true;
};

// The desktop's notification service (org.freedesktop.Notifications). The program-wide instance
// talks to the session bus; tests install a fake. A notification is known by a handle of the
// program's own, valid from the moment Notify returns, whatever the server answers later.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    using Handle = quint32;

    // Sends the notice, in place of `replaces` when that one is still shown; 0 never names one.
    virtual Handle Notify(const DesktopNotice& notice, Handle replaces = 0) = 0;
    // Takes the notification off the desktop; an unknown or closed handle is passed over.
    virtual void Close(Handle handle) = 0;

    // The D-Bus one unless a test installed another (nullptr restores it).
    static DesktopNotifications& Instance();
    static void SetInstance(DesktopNotifications* notifications);

Q_SIGNALS:
    // The user chose an action (its key) on a notification.
    void ActionInvoked(DesktopNotifications::Handle handle, const QString& key);
    // The notification left the desktop (answered, dismissed, expired or closed by the program).
    void Closed(DesktopNotifications::Handle handle);
    // No notification could be shown, and why; said once a run at most.
    void Unavailable(const QString& why);
    // This notification never reached a server: what it stands for has to show itself.
    void Failed(DesktopNotifications::Handle handle);
    // The server that showed the notification went away (it ended or was replaced); a new server
    // knows nothing of it, so it is to be sent again if it is still wanted.
    void Forgotten(DesktopNotifications::Handle handle);
};
