#include "PopupHolder.h"

#include "platform/QuietStacking.h"
#include "platform/WindowFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

QPointer<PopupHolder> PopupHolder::current_;

PopupHolder::PopupHolder()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("PopupHolder"));
    setWindowTitle(QStringLiteral("Brevant"));
    setWindowIcon(QApplication::windowIcon());
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Of the size of its sections, as a pop-up is of its own: a tiling compositor (sway) floats such
    // a window as it does a dialog, and the window scrolls where the screen cannot hold them all.
    sections_ = new QVBoxLayout(WindowFit::ScrolledContent(*this, QLayout::SetFixedSize));
    area_ = findChild<QScrollArea*>();
    sections_->setContentsMargins(0, 0, 0, 0);
    sections_->setSpacing(0);
}

PopupHolder::~PopupHolder()
{
    // The sections go with the window; their ends no longer concern it.
    for (PopupHolding::Key popup : holding_.Held())
        disconnect(popup, &QObject::destroyed, this, nullptr);
}

PopupHolder* PopupHolder::Current()
{
    return current_;
}

void PopupHolder::Hold(QWidget* popup, const QString& heading, bool activate)
{
    if (!current_)
        current_ = new PopupHolder;
    current_->hold(popup, heading, activate);
}

void PopupHolder::Release(QWidget* popup, Qt::WindowFlags flags)
{
    if (current_)
        current_->release(popup);
    popup->setParent(nullptr, flags);
}

void PopupHolder::hold(QWidget* popup, const QString& heading, bool activate)
{
    const PopupHolding::Taken taken = holding_.Take(popup, heading);
    if (taken.fresh) {
        // A section, no window: the hints it had as a window stay with the pop-up for its way out.
        popup->setParent(sections_->parentWidget(), Qt::Widget);
        sections_->insertWidget(int(taken.section), popup);
        // A pop-up deleted while held (the program's end) leaves its section, like one answered. It
        // is still among the window's children while it goes: the window is not hidden under it.
        connect(popup, &QObject::destroyed, this, [this](QObject* gone) {
            if (holding_.Release(gone))
                closeLater();
        });
    }
    popup->show();
    // The program cannot move the window once the compositor has placed it: it never grows past the
    // screen's bottom from where it lies.
    if (isVisible())
        area_->setMaximumHeight(
            PopupHolding::HeightWhileOpen(openedHeight_, WindowFit::Room(*this).height()));
    WindowFit::FollowContent(*this);
    if (!isVisible()) {
        show();
        openedHeight_ = height();
    } else {
        QuietStacking::Restack(windowHandle());
    }
    if (taken.fresh)
        area_->ensureWidgetVisible(popup, 0, 0);
    if (activate) {
        raise();
        activateWindow();
    }
}

void PopupHolder::release(QWidget* popup)
{
    if (!holding_.Holds(popup))
        return;
    disconnect(popup, &QObject::destroyed, this, nullptr);
    const bool empty = holding_.Release(popup);
    popup->hide();
    sections_->removeWidget(popup);
    closeWhenEmpty(empty);
    if (!empty)
        WindowFit::FollowContent(*this);
}

void PopupHolder::closeWhenEmpty(bool empty)
{
    if (!empty)
        return;
    hide();
    closeLater();
}

void PopupHolder::closeLater()
{
    // A pop-up that comes later finds a new window, never this one on its way out.
    if (current_ == this)
        current_ = nullptr;
    deleteLater();
}

void PopupHolder::closeEvent(QCloseEvent* event)
{
    for (PopupHolding::Key popup : holding_.Held())
        if (auto* section = qobject_cast<QWidget*>(const_cast<QObject*>(popup)))
            section->close();
    // Each closed itself and left; what stayed keeps the window open.
    event->setAccepted(holding_.Empty());
}
