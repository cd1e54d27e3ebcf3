#pragma once
#include "platform/WindowFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

// The width a label or button needs to show its caption whole; 0 for other widgets and for text
// that wraps. A push button's own minimum width is the style's taste, not a need.
inline int CaptionWidth(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->wordWrap() || !label->pixmap().isNull() ? 0 : label->minimumSizeHint().width();
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        QString caption = button->text();
        caption.remove(QLatin1Char('&'));
        // A button two lines high may wrap its caption: then its longest word must fit.
        const QFontMetrics metrics = button->fontMetrics();
        const QStringList parts = button->height() >= 2 * metrics.lineSpacing()
                                      ? caption.split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                      : QStringList{caption};
        int widest = 0;
        for (const QString& part : parts)
            widest = std::max(widest, metrics.horizontalAdvance(part));
        return widest > 0 ? widest + 4 : 0;
    }
    if (qobject_cast<const QAbstractButton*>(&widget))
        return widget.minimumSizeHint().width();
    return 0;
}

// Shows a window as the program does and checks that it lies whole on its screen, frame and
// title bar included, that it is no smaller than its layout needs, and that no caption in it is
// cut.
inline void ExpectWindowFits(QWidget& window)
{
    window.show();
    QCoreApplication::processEvents();
    const QRect available = window.screen()->availableGeometry();
    const QMargins frame = WindowFit::Frame(window);
    EXPECT_LE(window.width() + frame.left() + frame.right(), available.width()) << "the window fits across";
    EXPECT_LE(window.height() + frame.top() + frame.bottom(), available.height()) << "the window fits down";
    // Where the program placed the window, and not the window manager, it placed it whole on the
    // screen. The test platform puts a window's client area where its own thin frame should start.
    if (window.testAttribute(Qt::WA_Moved)) {
        const QRect outer = window.geometry().marginsAdded(frame);
        const QRect platformFrame = window.frameGeometry();
        const QMargins slack(window.geometry().x() - platformFrame.x(),
                             window.geometry().y() - platformFrame.y(), 0, 0);
        EXPECT_TRUE(available.marginsAdded(slack).contains(outer))
            << "the window with its frame lies on the screen: " << outer.x() << "," << outer.y();
    }
    const QSize needs = WindowFit::LayoutNeeds(window, window.width());
    EXPECT_GE(window.width(), needs.width()) << "the layout's minimum width is honoured";
    EXPECT_GE(window.height(), needs.height()) << "the layout's minimum height is honoured";
    // Wrapped text aside (the window system knows no height for a width), the window cannot be
    // made smaller than its layout needs.
    const QSize layoutMinimum = WindowFit::LayoutNeeds(window, QWIDGETSIZE_MAX);
    EXPECT_GE(window.minimumWidth(), std::min(layoutMinimum.width(), available.width()))
        << "no minimum of its own lets the window be squeezed below its layout";
    EXPECT_GE(window.minimumHeight(), std::min(layoutMinimum.height(), available.height()))
        << "no minimum of its own lets the window be squeezed below its layout";
    if (const QWidget* content = WindowFit::ContentOf(window)) {
        EXPECT_GE(content->width(), content->minimumSizeHint().width())
            << "scrolled content is never squeezed";
        EXPECT_GE(content->height(), content->minimumSizeHint().height())
            << "scrolled content is never squeezed";
        // Where the screen has room for the whole content, nothing of it hides behind a scroll bar;
        // the room is what the window has left beside what it lays out around the area.
        const auto* area = qobject_cast<const QScrollArea*>(content->parentWidget()->parentWidget());
        if (area) {
            const QSize whole = content->sizeHint().expandedTo(content->minimumSizeHint());
            const QSize room = WindowFit::Room(window) - (window.size() - area->size());
            const bool down = whole.height() > room.height();
            if (!down && whole.width() <= room.width()) {
                EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << "no scroll bar down where all fits";
            }
            // Content that scrolls down has its scroll bar beside it, where the screen has the room.
            const int bar = down ? area->verticalScrollBar()->sizeHint().width() : 0;
            if (whole.width() + bar <= room.width()) {
                EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
                    << "no scroll bar across where all fits across";
            }
        }
    }
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&window) || child->window() != &window)
            continue;
        const int needed = CaptionWidth(*child);
        if (needed > 0) {
            EXPECT_GE(child->width(), needed)
                << child->objectName().toStdString() << " shows its whole caption";
        }
    }
}

// The part of a widget that shows, in its window's coordinates: what its parents (a scroll area's
// viewport above all) and the window leave of it.
inline QRect ShownPart(const QWidget& widget)
{
    const QWidget* window = widget.window();
    QRect shown(widget.mapTo(window, QPoint()), widget.size());
    for (const QWidget* up = widget.parentWidget(); up && up != window; up = up->parentWidget())
        shown &= QRect(up->mapTo(window, QPoint()), up->size());
    return shown & window->rect();
}

// Shows a window and checks that each of its buttons shows whole, on the screen's free area, with
// the window's scrolled content at its top and at its bottom.
inline void ExpectButtonsInSight(QWidget& window, std::initializer_list<const QWidget*> buttons)
{
    window.show();
    QCoreApplication::processEvents();
    const QRect available = window.screen()->availableGeometry();
    const QWidget* content = WindowFit::ContentOf(window);
    auto* area = content ? qobject_cast<QScrollArea*>(content->parentWidget()->parentWidget()) : nullptr;
    for (const bool atBottom : {false, true}) {
        if (area)
            area->verticalScrollBar()->setValue(atBottom ? area->verticalScrollBar()->maximum() : 0);
        QCoreApplication::processEvents();
        for (const QWidget* button : buttons) {
            SCOPED_TRACE(button->objectName().toStdString() +
                         (atBottom ? ", scrolled down" : ", at the top"));
            ASSERT_TRUE(button->isVisibleTo(&window));
            const QRect shown = ShownPart(*button);
            EXPECT_EQ(shown.size(), button->size())
                << "the button shows whole: " << shown.width() << " x " << shown.height() << " of "
                << button->width() << " x " << button->height();
            const QRect onScreen = shown.translated(window.geometry().topLeft());
            EXPECT_TRUE(available.contains(onScreen))
                << "the button lies on the screen's free area at " << onScreen.x() << "," << onScreen.y()
                << ", " << onScreen.width() << " x " << onScreen.height();
        }
    }
}

// The lowest edge of the widgets a layout places, nested layouts included, in its widget's terms.
inline int LowestEdge(const QLayout& layout)
{
    int lowest = 0;
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (item->isEmpty())
            continue;
        if (const QWidget* widget = item->widget())
            lowest = std::max(lowest, widget->geometry().bottom() + 1);
        else if (const QLayout* inner = item->layout())
            lowest = std::max(lowest, LowestEdge(*inner));
    }
    return lowest;
}

// The lowest widget of a widget's layout ends where the layout's bottom margin begins (within 1 px):
// no strip of the window's own below it, from a trailing stretch, a height fixed too large or a bar.
inline void ExpectLayoutReachesBottom(const QWidget& holder)
{
    const QLayout* layout = holder.layout();
    ASSERT_NE(layout, nullptr) << holder.objectName().toStdString() << " has a layout";
    EXPECT_NEAR(LowestEdge(*layout), holder.height() - layout->contentsMargins().bottom(), 1)
        << "the lowest widget of " << holder.objectName().toStdString() << " reaches the bottom edge";
}

// The same for a window as shown; a main window's central widget reaches its bottom edge first.
inline void ExpectLowestWidgetAtBottom(QWidget& window)
{
    window.show();
    QCoreApplication::processEvents();
    const QWidget* holder = &window;
    if (const auto* main = qobject_cast<const QMainWindow*>(&window)) {
        holder = main->centralWidget();
        ASSERT_NE(holder, nullptr);
        EXPECT_NEAR(holder->geometry().bottom() + 1, window.height(), 1)
            << "nothing lies below the central widget";
    }
    ExpectLayoutReachesBottom(*holder);
}
