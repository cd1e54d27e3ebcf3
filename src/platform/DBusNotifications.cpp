/*
 * Shows desktop notifications through the session bus without waiting for the server. Notify sends
 * an asynchronous Notify call and at once returns a handle from next_; answered later stores the
 * server's id for that handle in sent_. The server's ActionInvoked and NotificationClosed signals
 * are mapped back through handleOf. A Close made before the id arrives sets closeWhenKnown, so
 * answered closes it instead. A change of the service's owner drops every handle that already had
 * an id.
 */
#include "DBusNotifications.h"

#include "SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Urgency is sent as a byte, as the notification spec types it: 0 low, 1 normal, 2 critical.
constexpr uchar kUrgencyNormal = 1;
constexpr uchar kUrgencyCritical = 2;
// A critical notification never expires; a normal one lasts as long as the server decides.
constexpr int kNeverExpires = 0;
constexpr int kServerDefault = -1;

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

QVariantMap hintsOf(const DesktopNotice& notice)
{
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(notice.critical ? kUrgencyCritical : kUrgencyNormal));
    // Optional hints are left out rather than sent empty or false.
    if (!notice.desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), notice.desktopEntry);
    if (notice.suppressSound)
        hints.insert(QStringLiteral("suppress-sound"), true);
    return hints;
}
} // namespace

DBusNotifications::DBusNotifications(QObject* parent)
{
    setParent(parent);
    // Without a bus no signals are connected; Notify then reports the service unavailable.
    if (!SessionBus::Reachable())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
    auto* owner = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, &DBusNotifications::onOwnerChanged);
}

DesktopNotifications::Handle DBusNotifications::Notify(const DesktopNotice& notice, Handle replaces)
{
    if (!SessionBus::Reachable() || !QDBusConnection::sessionBus().isConnected()) {
        reportOnce(QStringLiteral("No session bus: reminders show as pop-ups only"));
        return 0;
    }
    // For example, Notify(n, 7) with 7 still known sends 7's server id as replaces_id and returns
    // 7; otherwise a new handle is taken and replaces_id is 0.
    const Handle handle = sent_.contains(replaces) ? replaces : next_++;
    QDBusMessage message = call(QStringLiteral("Notify"));
    // Arguments in the spec's order: app name, replaces id, icon, summary, body, actions, hints,
    // expire timeout.
    message << QGuiApplication::applicationDisplayName() << sent_.value(handle).serverId << notice.icon
            << notice.summary << notice.body << notice.actions << hintsOf(notice)
            << (notice.critical ? kNeverExpires : kServerDefault);
    // Creates the entry for a new handle; for a replacement, an earlier pending close no longer
    // applies.
    sent_[handle].closeWhenKnown = false;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, handle](QDBusPendingCallWatcher* w) { answered(handle, w); });
    return handle;
}

void DBusNotifications::answered(Handle handle, QDBusPendingCallWatcher* watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        // A failed call forgets the handle, so later signals and Close pass it over.
        sent_.remove(handle);
        reportOnce(QStringLiteral("No desktop notification service answered (") + reply.error().message() +
                   QStringLiteral("): reminders show as pop-ups only"));
        Q_EMIT Failed(handle);
        return;
    }
    auto it = sent_.find(handle);
    // The notification may already have been closed by the server or dropped on an owner change.
    if (it == sent_.end())
        return;
    it->serverId = reply.value();
    // Answered on its pop-up before the server gave its id.
    if (it->closeWhenKnown) {
        closeOnServer(it->serverId);
        sent_.erase(it);
    }
}

void DBusNotifications::Close(Handle handle)
{
    auto it = sent_.find(handle);
    if (it == sent_.end())
        return;
    // An id of 0 means the server has not answered yet.
    if (it->serverId == 0) {
        it->closeWhenKnown = true;
        return;
    }
    closeOnServer(it->serverId);
    sent_.erase(it);
}

void DBusNotifications::closeOnServer(uint serverId)
{
    QDBusMessage message = call(QStringLiteral("CloseNotification"));
    message << serverId;
    QDBusConnection::sessionBus().asyncCall(message);
}

DesktopNotifications::Handle DBusNotifications::handleOf(uint serverId) const
{
    for (auto it = sent_.begin(); it != sent_.end(); ++it)
        if (it->serverId == serverId && serverId != 0)
            return it.key();
    return 0;
}

void DBusNotifications::onActionInvoked(uint id, const QString& key)
{
    if (const Handle handle = handleOf(id))
        Q_EMIT ActionInvoked(handle, key);
}

void DBusNotifications::onClosed(uint id, uint)
{
    const Handle handle = handleOf(id);
    // Only handles still in sent_ emit Closed; the reason is not looked at.
    if (!handle)
        return;
    sent_.remove(handle);
    Q_EMIT Closed(handle);
}

void DBusNotifications::onOwnerChanged()
{
    // Those still waiting for their id get it from whichever server answers them; the others were
    // shown by a server that is gone.
    QList<Handle> gone;
    for (auto it = sent_.begin(); it != sent_.end(); ++it)
        if (it->serverId != 0)
            gone << it.key();
    // All are removed before any signal, so a handler that calls Notify again sees sent_ already
    // updated.
    for (const Handle handle : gone)
        sent_.remove(handle);
    for (const Handle handle : gone)
        Q_EMIT Forgotten(handle);
}

void DBusNotifications::reportOnce(const QString& why)
{
    // Once per run: later failures emit nothing.
    if (reported_)
        return;
    reported_ = true;
    Q_EMIT Unavailable(why);
}
