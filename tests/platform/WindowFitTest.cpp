#include "platform/WindowFit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window with a layout that needs a known size: one fixed-size child.
struct LaidOutWindow
{
    explicit LaidOutWindow(QSize content, Qt::WindowFlags flags = Qt::Window) : window(nullptr, flags)
    {
        auto* child = new QWidget;
        child->setFixedSize(content);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
    }
    QWidget window;
};

// A minimum designed for the window counts where it asks for more than the layout needs, and never
// holds the window below what the layout needs.
TEST(WindowFit, ADesignedMinimumNeverUndercutsTheLayout)
{
    const struct
    {
        QSize designed;
        QSize expected;
    } cases[] = {
        {{100, 50}, {300, 200}},  // below the layout both ways: the layout's
        {{400, 50}, {400, 200}},  // wider than the layout: kept across
        {{100, 260}, {300, 260}}, // taller than the layout: kept down
    };
    for (const auto& c : cases) {
        LaidOutWindow w({300, 200});
        w.window.setMinimumSize(c.designed);
        WindowFit::Fit(w.window);
        EXPECT_EQ(w.window.minimumSize(), c.expected) << c.designed.width() << " x " << c.designed.height();
        EXPECT_GE(w.window.width(), c.expected.width());
        EXPECT_GE(w.window.height(), c.expected.height());
    }
}

// Never larger than the screen has room for, frame included.
TEST(WindowFit, AWindowIsCappedAtTheScreensRoom)
{
    LaidOutWindow w({100, 100});
    w.window.resize(5000, 5000);
    WindowFit::Fit(w.window);
    const QSize room = WindowFit::Room(w.window);
    EXPECT_EQ(w.window.size(), room);
    EXPECT_LT(room.height(), w.window.screen()->availableGeometry().height())
        << "room is left for the title bar";
}

// The notification area's icon and pop-up menus are placed by others and keep their size.
TEST(WindowFit, WindowsOutsideTheWindowManagersHandsAreLeftAlone)
{
    for (const Qt::WindowFlags flags :
         {Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint, Qt::WindowFlags(Qt::Popup)}) {
        LaidOutWindow w({300, 200}, flags);
        WindowFit::FitEveryWindow();
        w.window.setMinimumSize(1, 1);
        w.window.setGeometry(0, 0, 22, 22);
        w.window.show();
        const QRect shown = w.window.geometry();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.window.size(), QSize(22, 22));
        EXPECT_EQ(w.window.geometry(), shown) << "not moved once on the screen either";
    }
}

// A program's content that is larger than the screen scrolls inside a window that fits.
TEST(WindowFit, ScrolledContentOpensWholeWhereItFitsAndScrollsWhereItDoesNot)
{
    for (const QSize content : {QSize(300, 200), QSize(300, 5000)}) {
        QWidget window;
        auto* layout = new QVBoxLayout(WindowFit::ScrolledContent(window));
        auto* child = new QLabel("content");
        child->setFixedSize(content);
        layout->addWidget(child);
        window.show();
        WindowFit::Fit(window);
        const QSize room = WindowFit::Room(window);
        EXPECT_LE(window.height(), room.height());
        EXPECT_GE(WindowFit::ContentOf(window)->height(), content.height())
            << "the content is never squeezed";
        if (content.height() < room.height()) {
            EXPECT_GE(window.height(), content.height()) << "opens at its content's whole size";
        }
    }
}

// A row of buttons below scrolled content stays whole in the window, whether the content fits on the
// screen or scrolls, in a window of fixed size too.
TEST(WindowFit, ButtonsBelowTheContentStayWholeWhenItScrolls)
{
    const struct
    {
        int contentHeight;
        QLayout::SizeConstraint constraint;
    } cases[] = {
        {200, QLayout::SetDefaultConstraint},
        {5000, QLayout::SetDefaultConstraint},
        {200, QLayout::SetFixedSize},
        {5000, QLayout::SetFixedSize},
    };
    for (const auto& [contentHeight, constraint] : cases) {
        SCOPED_TRACE(contentHeight);
        QWidget window;
        auto* layout = new QVBoxLayout(WindowFit::ScrolledContent(window, constraint));
        auto* child = new QLabel("content");
        child->setFixedSize(300, contentHeight);
        layout->addWidget(child);
        auto* row = new QHBoxLayout;
        auto* button = new QPushButton("OK");
        row->addWidget(button);
        WindowFit::ButtonsBelow(window, row);
        window.show();
        QCoreApplication::processEvents();
        EXPECT_LE(window.height(), WindowFit::Room(window).height());
        const QRect shown(button->mapTo(&window, QPoint()), button->size());
        EXPECT_TRUE(window.rect().contains(shown)) << "the button lies whole in the window";
        EXPECT_GE(WindowFit::ContentOf(window)->height(), contentHeight) << "the content is never squeezed";
    }
}

} // namespace
