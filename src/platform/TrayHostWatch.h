#pragma once
#include <QObject>

class QDBusServiceWatcher;

// Whether the desktop has a notification area for the program's icon, asked without Qt's own
// tray check: Qt asks the session bus once whether a StatusNotifier host exists and keeps that
// answer for the whole run, so asking before a late panel is up would keep the icon out for good.
// Watches the StatusNotifier watcher's name and says when a host appears or comes back.
class TrayHostWatch : public QObject
{
    Q_OBJECT
public:
    explicit TrayHostWatch(QObject* parent = nullptr);

    // A StatusNotifier watcher with a host is on the session bus, or (on X11) a system tray
    // holds its screen's selection.
    bool Available() const;
    bool StatusNotifierHost() const;

Q_SIGNALS:
    // A StatusNotifier host is there now: a panel that started late, or one that restarted.
    void HostAppeared();

private Q_SLOTS:
    void onHostRegistered();

private:
    void watcherRegistered();
    QDBusServiceWatcher* watcher_ = nullptr;
};
