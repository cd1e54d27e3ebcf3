// A window that came up by itself tells a message that the user is elsewhere.
#include "platform/QuietWindow.h"
#include "platform/KeysAfterClick.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window holding pop-ups: each part guards its own keys, and a click on any one means the user
// is in the window.
TEST(QuietWindowTest, AWindowCameByItselfUntilTheUserClicksAnyOfItsParts)
{
    QWidget plain;
    EXPECT_FALSE(QuietWindow::CameByItself(&plain)) << "a window the user opened guards nothing";

    QWidget holder;
    auto* today = new QWidget(&holder);
    auto* alarm = new QWidget(&holder);
    new KeysAfterClick(today);
    auto* alarmKeys = new KeysAfterClick(alarm);
    EXPECT_TRUE(QuietWindow::CameByItself(&holder));

    alarmKeys->Open();
    EXPECT_FALSE(QuietWindow::CameByItself(&holder));
}

} // namespace
