/*
 * Keeps a window from taking the keyboard until the user clicks into it. HoldKeys attaches a
 * KeysAfterClick filter to the window and its children and turns focus off. It turns focus on
 * again when the filter sends Opened, and off when it sends Rearmed. CameByItself reads those
 * filters back.
 */
#include "QuietWindow.h"

#include "KeysAfterClick.h"

#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace QuietWindow {

bool CameByItself(const QWidget* window)
{
    const QList<KeysAfterClick*> guards = window->findChildren<KeysAfterClick*>();
    // A window with no filter never counts as one that came by itself.
    return !guards.isEmpty() &&
           std::none_of(guards.begin(), guards.end(), [](const KeysAfterClick* k) { return k->IsOpen(); });
}

KeysAfterClick* HoldKeys(QWidget* window)
{
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* keys = new KeysAfterClick(window);
    keys->Watch(window);
    // Only the children the window has at this point are watched.
    for (QWidget* child : window->findChildren<QWidget*>())
        keys->Watch(child);
    AcceptFocus(window, false);
    QObject::connect(keys, &KeysAfterClick::Opened, window, [window] {
        AcceptFocus(window, true);
        window->activateWindow();
    });
    QObject::connect(keys, &KeysAfterClick::Rearmed, window, [window] { AcceptFocus(window, false); });
    return keys;
}

void AcceptFocus(QWidget* window, bool accept)
{
    const Qt::WindowFlags flags = window->windowFlags();
    window->overrideWindowFlags(accept ? flags & ~Qt::WindowDoesNotAcceptFocus
                                       : flags | Qt::WindowDoesNotAcceptFocus);
    // A window not yet made gets its flags when it is created.
    if (QWindow* handle = window->windowHandle())
        handle->setFlags(window->windowFlags());
}

} // namespace QuietWindow
