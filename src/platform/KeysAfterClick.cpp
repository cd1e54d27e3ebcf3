/*
 * Filters a watched window's events. A mouse, touch or tablet press opens the gate, and leaving
 * the window closes it again. While the gate is closed, keys and shortcuts are swallowed; Open and
 * Rearm emit only on a real change.
 */
#include "KeysAfterClick.h"

#include <QEvent>

KeysAfterClick::KeysAfterClick(QObject* parent) : QObject(parent) {}

void KeysAfterClick::Watch(QObject* object)
{
    object->installEventFilter(this);
}

void KeysAfterClick::Open()
{
    if (open_)
        return;
    open_ = true;
    Q_EMIT Opened();
}

void KeysAfterClick::Rearm()
{
    if (!open_)
        return;
    open_ = false;
    Q_EMIT Rearmed();
}

bool KeysAfterClick::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        Open();
        return false;
    case QEvent::WindowDeactivate:
        Rearm();
        return false;
    case QEvent::ShortcutOverride:
        // Taken here, a key is no shortcut; it then comes as a press and is held back too.
        if (open_)
            return false;
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
        // Returning true while closed drops the event before the watched object sees it.
        return !open_;
    default:
        return false;
    }
}
