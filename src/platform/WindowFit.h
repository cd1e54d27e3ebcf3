#pragma once
#include <QMargins>
#include <QSize>

class QWidget;

// Keeps every window whole on its screen: never smaller than its layout needs (a minimum designed
// in twips only adds to that), never larger than the screen's free area less the window frame,
// and placed so that its title bar can be reached.
namespace WindowFit {

// The window manager's frame around the window's client area: the real one once the window is
// framed, else the style's title bar and border.
QMargins Frame(const QWidget& window);
// The largest client area that shows whole, frame included, on the window's screen.
QSize Room(const QWidget& window);
// What the window's layout needs at the least at the given width, text wrapping included.
QSize LayoutNeeds(const QWidget& window, int width);
// Raises the window's minimum to what its layout needs, caps minimum and size at the room, and
// moves the window onto its screen's free area.
void Fit(QWidget& window);
// Fits every window of the program as it is shown. Called once by the start-up.
void FitEveryWindow();

} // namespace WindowFit
