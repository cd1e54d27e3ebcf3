// Brings a window up in the stacking order without giving it the keyboard.
#pragma once

class QWindow;

namespace QuietStacking {

// Whether another window on screen lies over part of `window` (X11); false where the window
// system does not say.
bool Covered(QWindow* window);
// Puts a covered window on top again without activating it: on X11 the window manager is asked to
// restack it (as a pager asks), which no window manager answers with the keyboard, unlike a raise
// request, which some take as wanting focus. A window on top is left as it is. Elsewhere (a
// Wayland compositor stacks windows itself) nothing is asked.
void Restack(QWindow* window);

} // namespace QuietStacking
