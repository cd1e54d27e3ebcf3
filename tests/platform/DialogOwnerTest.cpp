/*
 * Checks which widget DialogOwner picks as a dialog's parent: the one its caller names, else the
 * main window only while that is shown, else none. ArrangeMainWindow puts a fresh main widget into
 * each MainState, and the main window DialogOwner keeps between calls is cleared after each case
 * so that no case sees the last one's window.
 */
#include "platform/DialogOwner.h"
#include "MainWindowStates.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// A dialog belongs to the window its caller named, else to the main window while that is on screen.
TEST(DialogOwner, NamedWindowElseTheMainWindowWhileOnScreen)
{
    // Four cases leave the choice to DialogOwner; in two the caller names a window, which wins
    // whether the main window is shown or hidden.
    const struct
    {
        MainState main;
        bool callerNamesOne;
        const char* expected; // "caller", "main" or "none"
    } cases[] = {
        {MainState::Shown, false, "main"},     {MainState::Hidden, false, "none"},
        {MainState::Minimised, false, "none"}, {MainState::NotNamed, false, "none"},
        {MainState::Shown, true, "caller"},    {MainState::Hidden, true, "caller"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.main) << " " << c.callerNamesOne);
        QWidget main;
        QWidget caller;
        ArrangeMainWindow(main, c.main);
        // The table's text is turned into the widget expected for this case, with nullptr for
        // "none".
        QWidget* const expected = QByteArray(c.expected) == "main"     ? &main
                                  : QByteArray(c.expected) == "caller" ? &caller
                                                                       : nullptr;
        EXPECT_EQ(DialogOwner::For(c.callerNamesOne ? &caller : nullptr), expected);
        // The widgets die at the end of each pass, so the kept main window is cleared before the
        // next case.
        DialogOwner::SetMainWindow(nullptr);
    }
}

TEST(DialogOwner, AMainWindowThatWentAwayIsForgotten)
{
    auto* main = new QWidget;
    DialogOwner::SetMainWindow(main);
    main->show();
    EXPECT_EQ(DialogOwner::Current(), main);
    // Deleting the widget alone is enough for Current() to return null; no SetMainWindow(nullptr)
    // is needed.
    delete main;
    EXPECT_EQ(DialogOwner::Current(), nullptr);
}
} // namespace
