#pragma once
#include <QObject>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// Whether the desktop has a notification area for the program's icon, asked without Qt's own
// tray check: Qt asks the session bus once whether a StatusNotifier host exists and keeps that
// answer for the whole run, so asking before a late panel is up would keep the icon out for good.
// Watches the StatusNotifier watcher's name and says when a host appears or comes back. The bus is
// only ever asked without waiting: a panel that hangs never holds the window's thread.
class TrayHostWatch : public QObject
{
    Q_OBJECT
public:
    explicit TrayHostWatch(QObject* parent = nullptr);

    // A StatusNotifier watcher with a host is on the session bus (as last answered), or (on X11) a
    // system tray holds its screen's selection. Each call also asks the bus again when no
    // question is open, so that polling finds a host whose signal was missed.
    bool Available();
    // The last answer of the StatusNotifier watcher.
    bool StatusNotifierHost() const { return host_; }
    // How many times a host has appeared in this run: an icon made before the latest appearance
    // belongs to a host that has gone.
    int Appearances() const { return appearances_; }

Q_SIGNALS:
    // A StatusNotifier host is there now: a panel that started late, or one that restarted.
    void HostAppeared();

private Q_SLOTS:
    void onHostRegistered();

private:
    void ask();
    void answered(QDBusPendingCallWatcher* call, int askedAt);
    void setHost(bool host);

    QDBusServiceWatcher* watcher_ = nullptr;
    bool host_ = false;
    bool asking_ = false;
    // Counts the watcher's changes of hands and its hosts' registrations.
    int changes_ = 0;
    int appearances_ = 0;
};
