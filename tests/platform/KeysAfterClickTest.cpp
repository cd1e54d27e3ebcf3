// A window that comes up by itself answers no key until the user clicks into it.
#include "platform/KeysAfterClick.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Counts the events that reach it past the filter.
class Receiver : public QObject
{
public:
    bool event(QEvent* e) override
    {
        reached.push_back(e->type());
        return true;
    }
    std::vector<QEvent::Type> reached;
};

void SendKeys(QObject& to)
{
    for (const QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(&to, &key);
    }
}

void Click(QObject& on)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&on, &press);
}

TEST(KeysAfterClickTest, KeysWaitForAClickOnTheWindowOrAnyOfItsParts)
{
    KeysAfterClick keys;
    Receiver window, button;
    keys.Watch(&window);
    keys.Watch(&button);

    SendKeys(button);
    SendKeys(window);
    EXPECT_TRUE(button.reached.empty()) << "Enter typed for another window answered the pop-up";
    EXPECT_TRUE(window.reached.empty());
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_O, Qt::AltModifier);
    override.ignore();
    QCoreApplication::sendEvent(&button, &override);
    EXPECT_TRUE(override.isAccepted()) << "a mnemonic such as Alt+O must not fire as a shortcut";

    Click(button);
    EXPECT_TRUE(keys.IsOpen());
    SendKeys(window);
    EXPECT_EQ(window.reached,
              (std::vector<QEvent::Type>{QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}));

    // The user goes to another window; or it comes back by itself (after a sleep): either way it
    // waits for a click again. A notification's action counts as one.
    int opened = 0, rearmed = 0;
    QObject::connect(&keys, &KeysAfterClick::Opened, [&] { ++opened; });
    QObject::connect(&keys, &KeysAfterClick::Rearmed, [&] { ++rearmed; });
    const std::function<void()> leave[] = {[&] {
                                               QEvent away(QEvent::WindowDeactivate);
                                               QCoreApplication::sendEvent(&window, &away);
                                           },
                                           [&] { keys.Rearm(); }};
    for (const auto& goAway : leave) {
        goAway();
        window.reached.clear();
        SendKeys(window);
        EXPECT_TRUE(window.reached.empty());
        keys.Open();
        SendKeys(window);
        EXPECT_EQ(window.reached.size(), 3u);
    }
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(rearmed, 2);
}

} // namespace
