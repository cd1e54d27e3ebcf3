// The desktop's session services through the session bus: notifications and the tray's host,
// against stand-ins on a private bus.
#include "platform/DBusNotifications.h"
#include "platform/PrivateSessionBus.h"
#include "platform/TrayHostWatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// Long enough for a loaded machine; the tests wait for what they expect, never for a time.
constexpr int kWaitMs = 20000;

bool WaitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(kWaitMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Every answer the bus had sent before this call has been handed to its receiver when it returns.
void SettleBus()
{
    // The bus daemon answers Peer.Ping itself, so this reply is queued behind everything it had
    // already sent to this connection.
    QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(ping));
    WaitFor([&] { return watcher.isFinished(); });
    // A last pass over the event queue runs any handling that was posted along with those earlier
    // answers.
    QCoreApplication::processEvents();
}

// Every test in the fixture is skipped when PrivateSessionBus gives no address, which the message
// ties to dbus-daemon being absent.
class DesktopServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (PrivateSessionBus::Address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
    }
};

QJsonArray Calls(const PrivateSessionBus::Service& server, const QString& method)
{
    QJsonArray calls;
    for (const QJsonValue& call : server.Recorded().array())
        if (call[QStringLiteral("method")] == method)
            calls.append(call);
    return calls;
}

// A critical notice with two actions given as key and label pairs; its body holds an ampersand
// already written as an entity, which must reach the server unchanged and not escaped again.
DesktopNotice AlarmNotice()
{
    DesktopNotice notice;
    notice.summary = QStringLiteral("ALARM!");
    notice.body = QStringLiteral("14:05 Tea &amp; cake");
    notice.actions = QStringList({"sleep", "Sleep 5 minutes", "ok", "OK"});
    notice.critical = true;
    notice.desktopEntry = QStringLiteral("example.kestrelon.Brevant");
    notice.icon = QStringLiteral("example.kestrelon.Brevant");
    return notice;
}

TEST_F(DesktopServicesTest, ANotificationReachesTheServerAndItsActionsComeBack)
{
    PrivateSessionBus::Service server(QStringLiteral("notifications"));
    ASSERT_TRUE(server.Running());
    DBusNotifications notifications;
    std::vector<std::pair<DesktopNotifications::Handle, QString>> actions;
    QObject::connect(
        &notifications, &DesktopNotifications::ActionInvoked,
        [&](DesktopNotifications::Handle h, const QString& key) { actions.emplace_back(h, key); });

    const auto handle = notifications.Notify(AlarmNotice());
    // Notify gives a nonzero handle of the program's own; the server's id is read from its
    // recording instead, since the two are not the same number.
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(WaitFor([&] { return Calls(server, "Notify").size() == 1; }));
    const QJsonObject call = Calls(server, "Notify")[0].toObject();
    EXPECT_EQ(call["summary"].toString(), "ALARM!");
    EXPECT_EQ(call["body"].toString(), "14:05 Tea &amp; cake");
    EXPECT_EQ(call["app_icon"].toString(), "example.kestrelon.Brevant");
    EXPECT_EQ(call["actions"].toArray(), QJsonArray({"sleep", "Sleep 5 minutes", "ok", "OK"}));
    EXPECT_EQ(call["hints"]["urgency"].toInt(), 2);
    EXPECT_EQ(call["hints"]["desktop-entry"].toString(), "example.kestrelon.Brevant");
    EXPECT_EQ(call["hints"]["suppress-sound"].toBool(), true);
    EXPECT_EQ(call["timeout"].toInt(), 0) << "a critical notification stays until answered";

    // The user's answer comes back under the program's handle.
    SettleBus();
    // Recorded ids are JSON numbers, read as int and turned back into the uint the bus uses.
    server.Invoke(uint(call["id"].toInt()), QStringLiteral("sleep"));
    ASSERT_TRUE(WaitFor([&] { return actions.size() == 1; }));
    EXPECT_EQ(actions[0].first, handle);
    EXPECT_EQ(actions[0].second, "sleep");
}

TEST_F(DesktopServicesTest, ClosingTakesTheNotificationOffTheDesktopEvenBeforeTheServerAnswered)
{
    PrivateSessionBus::Service server(QStringLiteral("notifications"));
    ASSERT_TRUE(server.Running());
    DBusNotifications notifications;
    DesktopNotice normal = AlarmNotice();
    normal.critical = false;
    // Close comes straight after Notify, before the server's id is known; the close must still go
    // out, with that id, once the reply arrives.
    notifications.Close(notifications.Notify(normal));
    ASSERT_TRUE(WaitFor([&] { return Calls(server, "CloseNotification").size() == 1; }));
    const QJsonArray sent = Calls(server, "Notify");
    ASSERT_EQ(sent.size(), 1);
    // A notice that is not critical goes with urgency 1 and timeout -1, which leaves the display
    // time to the server.
    EXPECT_EQ(sent[0]["hints"]["urgency"].toInt(), 1);
    EXPECT_EQ(sent[0]["timeout"].toInt(), -1);
    EXPECT_EQ(Calls(server, "CloseNotification")[0].toObject()["id"], sent[0].toObject()["id"]);
}

TEST_F(DesktopServicesTest, AfterTheServerRestartsNoActionOrCloseReachesAnotherNotification)
{
    DBusNotifications notifications;
    std::vector<std::pair<DesktopNotifications::Handle, QString>> actions;
    std::vector<DesktopNotifications::Handle> forgotten;
    QObject::connect(
        &notifications, &DesktopNotifications::ActionInvoked,
        [&](DesktopNotifications::Handle h, const QString& key) { actions.emplace_back(h, key); });
    QObject::connect(&notifications, &DesktopNotifications::Forgotten,
                     [&](DesktopNotifications::Handle h) { forgotten.push_back(h); });

    DesktopNotice today = AlarmNotice();
    today.summary = QStringLiteral("TODAY!");
    today.critical = false;
    DesktopNotifications::Handle first = 0;
    {
        PrivateSessionBus::Service server(QStringLiteral("notifications"));
        ASSERT_TRUE(server.Running());
        first = notifications.Notify(today);
        ASSERT_TRUE(WaitFor([&] { return Calls(server, "Notify").size() == 1; }));
        // Lets the Notify reply with the server's id be handled before the block ends and the
        // server leaves the bus.
        SettleBus();
    }
    // The notice is reported as forgotten once its server is gone, without the program closing it.
    ASSERT_TRUE(WaitFor([&] { return forgotten.size() == 1; }));
    EXPECT_EQ(forgotten[0], first) << "the notification went with its server";

    // The new server numbers from 1 again: its first notification has the id the old one had.
    PrivateSessionBus::Service restarted(QStringLiteral("notifications"));
    ASSERT_TRUE(restarted.Running());
    const auto second = notifications.Notify(AlarmNotice());
    ASSERT_TRUE(WaitFor([&] { return Calls(restarted, "Notify").size() == 1; }));
    SettleBus();
    const uint id = uint(Calls(restarted, "Notify")[0].toObject()["id"].toInt());

    // The forgotten handle's old id now names the restarted server's notice, so closing it must
    // send nothing at all.
    notifications.Close(first);
    SettleBus();
    EXPECT_TRUE(Calls(restarted, "CloseNotification").isEmpty()) << "closing the old one left the new one";
    // The reused id must lead to the new handle only, and no second notice is forgotten.
    restarted.Invoke(id, QStringLiteral("ok"));
    ASSERT_TRUE(WaitFor([&] { return actions.size() == 1; }));
    EXPECT_EQ(actions[0].first, second);
    EXPECT_EQ(forgotten.size(), 1u);
}

// No server runs on the bus here, so every Notify fails.
TEST_F(DesktopServicesTest, WithoutAServerItSaysSoOnce)
{
    DBusNotifications notifications;
    QStringList unavailable;
    std::vector<DesktopNotifications::Handle> failed, sent;
    QObject::connect(&notifications, &DesktopNotifications::Unavailable,
                     [&](const QString& why) { unavailable << why; });
    QObject::connect(&notifications, &DesktopNotifications::Failed,
                     [&](DesktopNotifications::Handle h) { failed.push_back(h); });
    for (int i = 0; i < 3; ++i)
        sent.push_back(notifications.Notify(AlarmNotice()));
    // Failures arrive in any order; sorting them before comparing assumes the handles were given
    // out in ascending order.
    ASSERT_TRUE(WaitFor([&] { return failed.size() == 3; }));
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, sent) << "each notice learns that it has to show itself";
    SettleBus();
    // A fourth notice after the bus has settled must not raise Unavailable a second time.
    notifications.Notify(AlarmNotice());
    SettleBus();
    EXPECT_EQ(unavailable.size(), 1);
    EXPECT_TRUE(unavailable[0].contains("pop-ups only"));
}

TEST_F(DesktopServicesTest, ATrayHostThatComesLateOrRestartsIsSeen)
{
    TrayHostWatch watch;
    int appeared = 0;
    QObject::connect(&watch, &TrayHostWatch::HostAppeared, [&] { ++appeared; });
    // The watch starts before any panel is on the bus, so it sees no host.
    EXPECT_FALSE(watch.StatusNotifierHost());

    PrivateSessionBus::Service panel(QStringLiteral("watcher"));
    ASSERT_TRUE(panel.Running());
    ASSERT_TRUE(WaitFor([&] { return appeared >= 1; }));
    EXPECT_TRUE(watch.StatusNotifierHost());
    EXPECT_TRUE(watch.Available());

    // The panel restarts.
    panel.Stop();
    EXPECT_TRUE(WaitFor([&] { return !watch.StatusNotifierHost(); }));
    // Counting from the current value lets a second HostAppeared for the first panel not pass for
    // the restart.
    const int before = appeared;
    PrivateSessionBus::Service again(QStringLiteral("watcher"));
    ASSERT_TRUE(again.Running());
    ASSERT_TRUE(WaitFor([&] { return appeared > before; }));
    EXPECT_TRUE(watch.StatusNotifierHost());
}

} // namespace

namespace {

TEST_F(DesktopServicesTest, APanelThatNeverAnswersHoldsTheWindowThreadNoLonger)
{
    PrivateSessionBus::Service hung(QStringLiteral("hung-watcher"));
    ASSERT_TRUE(hung.Running());
    TrayHostWatch watch;
    // The tray's timer asks on every tick; the watch has given up on its first question and asked
    // again by the time the panel has been asked twice.
    qint64 longest = 0;
    QElapsedTimer hold;
    ASSERT_TRUE(WaitFor([&] {
        // Each poll times a single Available() call on this thread, and the longest one is kept.
        hold.start();
        const bool available = watch.Available();
        longest = std::max(longest, hold.elapsed());
        // The hung panel never answers, so no poll may report a host.
        EXPECT_FALSE(available);
        return hung.Recorded()["asked"].toInt() >= 2;
    }));
    // A question that waited for the panel's answer would hold the thread for the whole second the
    // watch gives it; the margin leaves room for a loaded machine and the sanitizers.
    EXPECT_LT(longest, 500) << "a question to the bus held the window thread";
    EXPECT_FALSE(watch.StatusNotifierHost());
}

} // namespace
