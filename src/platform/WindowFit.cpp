#include "WindowFit.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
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

// Sized by the window manager: left as it is. A window shown minimised gets the size and place it
// comes back to.
bool placedByOthers(const QWidget& window)
{
    return window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

bool isFittedWindow(const QObject* object)
{
    const auto* w = qobject_cast<const QWidget*>(object);
    if (!w || !w->isWindow())
        return false;
    // Menus, lists that drop down and tips place themselves; the notification area's icon is a window
    // that the panel takes in, out of the window manager's hands.
    const Qt::WindowType type = w->windowType();
    if (w->windowFlags() & Qt::BypassWindowManagerHint)
        return false;
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop && type != Qt::ForeignWindow;
}

// Qt keeps a window no smaller than its layout's minimum, but that minimum knows nothing of text that
// wraps: where wrapped text needs more height at the window's width, the window asks for it (and
// gives it back when the text no longer needs it).
void followWrappedText(QWidget& window)
{
    static const char* const kOwnHeight = "WindowFitWrappedHeight";
    const QLayout* layout = window.layout();
    if (!layout || !layout->hasHeightForWidth() || placedByOthers(window))
        return;
    const int needs = std::min(LayoutNeeds(window, window.width()).height(), Room(window).height());
    if (needs > layout->totalMinimumSize().height()) {
        // A designed minimum that asks for more still stands.
        const int designed = window.property(kOwnHeight).toBool() ? 0 : window.minimumHeight();
        window.setProperty(kOwnHeight, true);
        window.setMinimumHeight(std::max(needs, designed));
        if (window.height() < needs)
            window.resize(window.width(), needs);
    } else if (window.property(kOwnHeight).toBool()) {
        window.setProperty(kOwnHeight, false);
        window.setMinimumHeight(0);
    }
}

// The minimum a window keeps of its own in one direction. One designed below what the layout needs
// is dropped (0 leaves the layout's own minimum in charge, also as the content changes); where the
// layout needs more than the screen has, the screen's room is the most that can be asked.
int ownMinimum(int designed, int needs, int room)
{
    if (needs > room)
        return room;
    return designed > needs ? std::min(designed, room) : 0;
}

void moveOntoScreen(QWidget& window, const QMargins& frame, const QRect& available)
{
    const QRect outer = window.geometry().marginsAdded(frame);
    const int x = std::clamp(outer.left(), available.left(),
                             std::max(available.left(), available.right() - outer.width() + 1));
    const int y = std::clamp(outer.top(), available.top(),
                             std::max(available.top(), available.bottom() - outer.height() + 1));
    // move() places the frame, which Qt knows as its own idea of it, however thin.
    if (x != outer.left() || y != outer.top())
        window.move(window.pos() + QPoint(x - outer.left(), y - outer.top()));
}

// The frame the window manager really gave the window; none before it has framed it.
QMargins realFrame(const QWidget& window)
{
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

QWidget* widgetOf(const QWindow* handle)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == handle)
            return w;
    return nullptr;
}

// Fits a window just before it is shown, whoever shows it, and once it is on the screen makes sure
// that the window manager left its title bar where it can be reached.
class ShowFilter : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && isFittedWindow(watched)) {
            auto* window = static_cast<QWidget*>(watched);
            Fit(*window);
            QWindow* handle = window->windowHandle();
            if (handle && !handle->property(kWatched).toBool()) {
                handle->setProperty(kWatched, true);
                connect(handle, &QObject::destroyed, this, [this, handle] { firstExposure_.remove(handle); });
            }
            if (handle)
                firstExposure_.insert(handle);
        }
        if (event->type() == QEvent::Expose && firstExposure_.contains(watched)) {
            auto* handle = static_cast<QWindow*>(watched);
            if (handle->isExposed()) {
                firstExposure_.remove(handle);
                QWidget* window = widgetOf(handle);
                if (window && isFittedWindow(window) && !placedByOthers(*window))
                    moveOntoScreen(*window, realFrame(*window), availableArea(*window));
            }
        }
        // The layout takes the new content first; the window follows once it has.
        if (event->type() == QEvent::LayoutRequest && isFittedWindow(watched)) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isVisible())
                QTimer::singleShot(0, window, [window] { followWrappedText(*window); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr const char* kWatched = "WindowFitWatched";
    // Windows shown and not yet on the screen; one that goes away first is taken out as it goes.
    QSet<const QObject*> firstExposure_;
};

// Asks for the room of its whole content, and for its scroll bars where the screen is too small.
class WholeContentArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        QSize hint = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
        // An area kept lower than the screen (a window that must not grow past where it lies) scrolls
        // within its own maximum.
        const QSize room = (Room(*window()) - QSize(0, heightBesides())).boundedTo(maximumSize());
        if (hint.height() > room.height())
            hint.rwidth() += verticalScrollBar()->sizeHint().width();
        if (hint.width() > room.width())
            hint.rheight() += horizontalScrollBar()->sizeHint().height();
        return (hint + QSize(2 * frameWidth(), 2 * frameWidth())).boundedTo(room);
    }

protected:
    // What the window lays out besides the area, such as its row of buttons, which stays whole.
    int heightBesides() const
    {
        const QLayout* whole = parentWidget() ? parentWidget()->layout() : nullptr;
        int height = 0;
        for (int i = 0; whole && i < whole->count(); ++i)
            if (QLayoutItem* item = whole->itemAt(i); item->widget() != this && !item->isEmpty())
                height += item->sizeHint().height();
        return height;
    }

    // The content's new size reaches the window's layout, so that a window of fixed size follows it.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::event(event);
    }
};

} // namespace

QMargins Frame(const QWidget& window)
{
    // Before the window manager has framed the window its frame is unknown, and some platforms
    // report a token one: the style's title bar and border are the least that is reckoned with.
    const int border = window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    QMargins frame(border, title + border, border, border);
    if (!window.isVisible())
        return frame;
    const QMargins real = realFrame(window);
    return {std::max(frame.left(), real.left()), std::max(frame.top(), real.top()),
            std::max(frame.right(), real.right()), std::max(frame.bottom(), real.bottom())};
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
            std::max(needs.height(), layout->totalMinimumHeightForWidth(std::max(width, needs.width()))));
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
    const QSize needs = LayoutNeeds(window, width);
    window.setMinimumSize(ownMinimum(window.minimumWidth(), needs.width(), room.width()),
                          ownMinimum(window.minimumHeight(), needs.height(), room.height()));
    const QSize minimum = needs.expandedTo(window.minimumSize()).boundedTo(room);
    window.setMaximumSize(window.maximumSize().expandedTo(minimum));
    // The layout puts its own minimum where the window's was dropped.
    if (QLayout* layout = window.layout()) {
        layout->invalidate();
        layout->activate();
    }
    // A window nobody sized opens at the size its layout asks for, which Qt itself caps at two thirds
    // of the screen; it stays unsized, so that its next showing asks again.
    const bool sized = window.testAttribute(Qt::WA_Resized);
    const QSize hint = window.sizeHint();
    const QSize wanted = sized || !hint.isValid() ? window.size() : window.size().expandedTo(hint);
    window.resize(wanted.expandedTo(minimum).boundedTo(room));
    window.setAttribute(Qt::WA_Resized, sized);
    // A window the program did not place is placed by its dialog code (centred on its owner, within
    // the screen) or by the window manager, once its size is known.
    if (window.testAttribute(Qt::WA_Moved))
        moveOntoScreen(window, Frame(window), availableArea(window));
    followWrappedText(window);
}

QWidget* ScrolledContent(QWidget& window, QLayout::SizeConstraint constraint)
{
    auto* area = new WholeContentArea(&window);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* content = new QWidget;
    area->setWidget(content);
    auto* whole = new QVBoxLayout(&window);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->setSizeConstraint(constraint);
    whole->addWidget(area);
    return content;
}

QWidget* ButtonsBelow(QWidget& window, QLayout* row)
{
    auto* buttons = new QWidget(&window);
    buttons->setObjectName(QStringLiteral("WindowFitButtons"));
    buttons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    buttons->setLayout(row);
    // The content's own margin already lies above the row.
    QMargins margins = row->contentsMargins();
    margins.setTop(0);
    row->setContentsMargins(margins);
    window.layout()->addWidget(buttons);
    return buttons;
}

QWidget* ContentOf(const QWidget& window)
{
    const auto* area = window.findChild<WholeContentArea*>(QString(), Qt::FindDirectChildrenOnly);
    return area ? area->widget() : nullptr;
}

void Relayout(QWidget& window)
{
    auto* area = window.findChild<WholeContentArea*>(QString(), Qt::FindDirectChildrenOnly);
    QLayout* content = area && area->widget() ? area->widget()->layout() : nullptr;
    if (content) {
        content->invalidate();
        content->activate();
        // The area's size follows its content's at once, not when the window next lays out.
        area->updateGeometry();
    }
    if (QLayout* whole = window.layout()) {
        whole->invalidate();
        whole->activate();
    }
}

void FollowContent(QWidget& window)
{
    Relayout(window);
    if (!window.isVisible() || placedByOthers(window))
        return;
    const QSize room = Room(window).expandedTo(window.minimumSize());
    const QSize hint = window.sizeHint();
    // Content that now scrolls down asks for its scroll bar's width as well.
    const int width = std::min(std::max(window.width(), hint.width()), room.width());
    window.resize(width, std::clamp(hint.height(), window.minimumHeight(), room.height()));
    // Grown where it stands, the window can reach past the bottom of the screen.
    moveOntoScreen(window, Frame(window), availableArea(window));
}

void FitEveryWindow()
{
    static ShowFilter filter;
    qApp->installEventFilter(&filter);
}

} // namespace WindowFit
