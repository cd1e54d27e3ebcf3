#include "TrayHostWatch.h"

#include "SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <xcb/xcb.h>

namespace {
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A panel that does not answer within this time counts as none, and is asked again.
constexpr int kAskMs = 1000;

// The X11 system tray of the first screen, by the owner of its selection.
bool x11TrayOwned()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const QByteArray name = QByteArrayLiteral("_NET_SYSTEM_TRAY_S0");
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        free(owner);
    }
    free(atom);
    return owned;
}
} // namespace

TrayHostWatch::TrayHostWatch(QObject* parent) : QObject(parent)
{
    if (!SessionBus::Reachable())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    watcher_ = new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                ++changes_;
                setHost(false);
                if (!owner.isEmpty())
                    ask();
            });
    // A watcher that is already there may get its host later.
    bus.connect(kWatcher, kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(onHostRegistered()));
    ask();
}

bool TrayHostWatch::Available()
{
    ask();
    return host_ || x11TrayOwned();
}

void TrayHostWatch::ask()
{
    if (!watcher_ || asking_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    asking_ = true;
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(message, kAskMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, askedAt = changes_](QDBusPendingCallWatcher* w) { answered(w, askedAt); });
}

void TrayHostWatch::answered(QDBusPendingCallWatcher* call, int askedAt)
{
    call->deleteLater();
    asking_ = false;
    // An answer from before the watcher changed hands or a host registered says nothing now.
    if (askedAt != changes_) {
        ask();
        return;
    }
    const QDBusPendingReply<QDBusVariant> reply = *call;
    // No watcher, or one that did not answer in time, has no host to show the icon.
    setHost(!reply.isError() && reply.value().variant().toBool());
}

void TrayHostWatch::setHost(bool host)
{
    const bool appeared = host && !host_;
    host_ = host;
    if (!appeared)
        return;
    ++appearances_;
    Q_EMIT HostAppeared();
}

void TrayHostWatch::onHostRegistered()
{
    // The host registered with the watcher now; whatever was last answered is out of date.
    ++changes_;
    setHost(false);
    setHost(true);
}
