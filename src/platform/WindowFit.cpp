#include "WindowFit.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace WindowFit {
namespace {

QRect availableArea(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Sized by the window manager or the user: left as they are.
bool placedByOthers(const QWidget& window)
{
    return window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
}

bool isFittedWindow(const QObject* object)
{
    const auto* w = qobject_cast<const QWidget*>(object);
    if (!w || !w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::SplashScreen;
}

// Fits a window just before it is shown, whoever shows it.
class ShowFilter : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && isFittedWindow(watched))
            Fit(*static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }
};

void moveOntoScreen(QWidget& window, const QMargins& frame, const QRect& available)
{
    const QRect outer = window.geometry().marginsAdded(frame);
    const int x = std::clamp(outer.left(), available.left(),
                             std::max(available.left(), available.right() - outer.width() + 1));
    const int y = std::clamp(outer.top(), available.top(),
                             std::max(available.top(), available.bottom() - outer.height() + 1));
    if (x != outer.left() || y != outer.top())
        window.move(window.pos() + QPoint(x - outer.left(), y - outer.top()));
}

} // namespace

QMargins Frame(const QWidget& window)
{
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    if (window.isVisible() && inner != outer)
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
    const int border = window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return {border, title + border, border, border};
}

QSize Room(const QWidget& window)
{
    const QMargins frame = Frame(window);
    const QSize available = availableArea(window).size();
    return {std::max(0, available.width() - frame.left() - frame.right()),
            std::max(0, available.height() - frame.top() - frame.bottom())};
}

QSize LayoutNeeds(const QWidget& window, int width)
{
    const QLayout* layout = window.layout();
    if (!layout)
        return {0, 0};
    QSize needs = layout->totalMinimumSize();
    if (layout->hasHeightForWidth())
        needs.setHeight(
            std::max(needs.height(), layout->totalHeightForWidth(std::max(width, needs.width()))));
    return needs;
}

void Fit(QWidget& window)
{
    if (placedByOthers(window))
        return;
    const QSize room = Room(window);
    if (room.isEmpty())
        return;
    // Wrapped text needs more height the narrower the window, so the height follows the width.
    const int width = std::min(
        std::max({window.width(), window.minimumWidth(), LayoutNeeds(window, 0).width()}), room.width());
    const QSize minimum = window.minimumSize().expandedTo(LayoutNeeds(window, width)).boundedTo(room);
    window.setMinimumSize(minimum);
    window.setMaximumSize(window.maximumSize().expandedTo(minimum));
    window.resize(window.size().expandedTo(minimum).boundedTo(room));
    moveOntoScreen(window, Frame(window), availableArea(window));
}

void FitEveryWindow()
{
    static ShowFilter filter;
    qApp->installEventFilter(&filter);
}

} // namespace WindowFit
