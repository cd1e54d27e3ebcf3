#pragma once
#include <QDBusMessage>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <memory>

// A session bus of the test process's own (dbus-daemon), made the process's session bus before
// Qt first connects to one. Qt keeps its first session bus for the whole run, so it is started
// once and lives until the process ends.
class PrivateSessionBus
{
public:
    // The bus, started on first use; "" when dbus-daemon is missing.
    static QString Address();

    // A stand-in desktop service on the bus (tests/support/desktop_services.py), stopped with the
    // object: "notifications" (a recording org.freedesktop.Notifications) or "watcher" (a
    // StatusNotifier watcher with its host) or "hung-watcher" (a watcher that never answers).
    class Service
    {
    public:
        explicit Service(const QString& kind);
        ~Service();
        Service(const Service&) = delete;
        Service& operator=(const Service&) = delete;

        bool Running() const { return running_; }
        // What it recorded, as its control method reports it.
        QJsonDocument Recorded() const;
        // The user chose the action `key` on the notification the server knows as `id`.
        void Invoke(uint id, const QString& key) const;
        // Stops it and waits until its names are gone from the bus.
        void Stop();

    private:
        QDBusMessage control(const QString& method, const QVariantList& arguments) const;
        QString name_;
        QProcess process_;
        bool running_ = false;
    };
};
