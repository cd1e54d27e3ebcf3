#include "PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QStandardPaths>

namespace {
// Long enough for a loaded machine; a service that never comes fails the test, not a timing.
constexpr int kStartMs = 20000;

// Stops the bus when the process ends.
struct Daemon
{
    std::unique_ptr<QProcess> process;
    ~Daemon()
    {
        if (process) {
            process->kill();
            // Waits, bounded by kStartMs, for the killed daemon to end so it is not left running
            // after the test process.
            process->waitForFinished(kStartMs);
        }
    }
};

QProcess* startDaemon()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return nullptr;
    auto* process = new QProcess;
    process->start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    // Waiting for output as well as for the start makes sure the address line is there before it
    // is read; either timeout deletes the process and reports no bus with nullptr.
    if (!process->waitForStarted(kStartMs) || !process->waitForReadyRead(kStartMs)) {
        delete process;
        return nullptr;
    }
    return process;
}

QString serviceName(const QString& kind)
{
    // Any kind other than "notifications", "hung-watcher" included, maps to the watcher name.
    return kind == QLatin1String("notifications") ? QStringLiteral("org.freedesktop.Notifications")
                                                  : QStringLiteral("org.kde.StatusNotifierWatcher");
}

QString servicePath(const QString& kind)
{
    return kind == QLatin1String("notifications") ? QStringLiteral("/org/freedesktop/Notifications")
                                                  : QStringLiteral("/StatusNotifierWatcher");
}

bool registered(const QString& name)
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(name);
}
} // namespace

QString PrivateSessionBus::Address()
{
    // The lambda runs once per process; a failed start caches an empty address, so later calls do
    // not try again.
    static const QString address = [] {
        // Kept to the end of the process: Qt's session bus connection outlives every test.
        static Daemon daemon{std::unique_ptr<QProcess>(startDaemon())};
        if (!daemon.process)
            return QString();
        const QString line = QString::fromUtf8(daemon.process->readLine()).trimmed();
        // Setting the variable is what makes QDBusConnection::sessionBus() use this bus, as long
        // as no session connection existed before.
        qputenv("DBUS_SESSION_BUS_ADDRESS", line.toUtf8());
        return line;
    }();
    return address;
}

PrivateSessionBus::Service::Service(const QString& kind) : name_(serviceName(kind))
{
    const QString address = Address();
    if (address.isEmpty())
        return;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZOV_DESKTOP_SERVICES), kind, address});
    if (!process_.waitForStarted(kStartMs))
        return;
    const QDeadlineTimer deadline(kStartMs);
    // Polls in 100 ms steps until a line arrives, the process exits or the deadline passes, so a
    // service that dies early does not hold the test for the whole deadline.
    while (!process_.canReadLine() && process_.state() == QProcess::Running && !deadline.hasExpired())
        process_.waitForReadyRead(100);
    // A timeout, an early exit or any first line other than "ready" leaves running_ false, which
    // Running() reports.
    running_ = process_.readLine().trimmed() == "ready" && registered(name_);
}

PrivateSessionBus::Service::~Service()
{
    Stop();
}

void PrivateSessionBus::Service::Stop()
{
    // A service that never started or was already stopped returns here, so the destructor after an
    // explicit Stop does nothing.
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(kStartMs);
    const QDeadlineTimer deadline(kStartMs);
    // The name may still be registered just after the kill; pumping events until the bus drops it
    // keeps a following Service of the same kind from seeing the old name.
    while (registered(name_) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    running_ = false;
}

QDBusMessage PrivateSessionBus::Service::control(const QString& method, const QVariantList& arguments) const
{
    // The kind is rebuilt from name_ because only the name is kept; both watcher kinds share one
    // path.
    const QString kind = name_ == QLatin1String("org.freedesktop.Notifications")
                             ? QStringLiteral("notifications")
                             : QStringLiteral("watcher");
    QDBusMessage ask = QDBusMessage::createMethodCall(
        name_, servicePath(kind), QStringLiteral("example.kestrelon.TestControl"), method);
    ask.setArguments(arguments);
    // The call blocks for the reply or an error message; Recorded checks its type and Invoke
    // ignores it.
    return QDBusConnection::sessionBus().call(ask);
}

void PrivateSessionBus::Service::Invoke(uint id, const QString& key) const
{
    control(QStringLiteral("Invoke"), {id, key});
}

QJsonDocument PrivateSessionBus::Service::Recorded() const
{
    const QDBusMessage answer = control(QStringLiteral("Recorded"), {});
    // An error reply or one without arguments yields an empty document.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return {};
    return QJsonDocument::fromJson(answer.arguments().constFirst().toString().toUtf8());
}
