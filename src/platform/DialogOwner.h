#pragma once

class QWidget;

// The window that the program's questions and common dialogs belong to. The start-up names its main
// window once; a dialog then belongs to it while it is on screen and to no window while it is hidden,
// never to whichever window happens to be active, such as a reminder pop-up.
namespace DialogOwner {
// nullptr forgets the window (tests; the program's end).
void SetMainWindow(QWidget* window);
// The main window while it is shown and not minimised, else nullptr.
QWidget* Current();
// The window a dialog asked for by a caller belongs to: that caller's window when it named one.
QWidget* For(QWidget* requested);
} // namespace DialogOwner
