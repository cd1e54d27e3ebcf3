#pragma once
#include <QLayout>
#include <QMargins>
#include <QSize>

class QWidget;

// Keeps every window whole on its screen: never smaller than its layout needs (a minimum designed
// in twips only adds to that), never larger than the screen's free area less the window frame,
// and placed so that its title bar can be reached.
namespace WindowFit {

// The window manager's frame around the window's client area: the real one once the window is
// framed, and never less than the style's title bar and border.
QMargins Frame(const QWidget& window);
// The largest client area that shows whole, frame included, on the window's screen.
QSize Room(const QWidget& window);
// What the window's layout needs at the least at the given width, text wrapping included.
QSize LayoutNeeds(const QWidget& window, int width);
// Raises the window's minimum to what its layout needs, caps minimum and size at the room, and
// moves a window that the program placed onto its screen's free area.
void Fit(QWidget& window);
// For a window whose content can be larger than a small screen: a scroll area without a frame fills
// the window, and the content is laid out in the widget returned. The window opens at the
// content's whole size where the screen has room for it, and scrolls where it has not.
// A window of fixed size (SetFixedSize) keeps the size of its content, within the screen.
QWidget* ScrolledContent(QWidget& window, QLayout::SizeConstraint constraint = QLayout::SetDefaultConstraint);
// A dialog's row of buttons, laid out below the scrolled content and outside it, so that the buttons
// stay in sight however far the content scrolls. The row's widgets become the returned widget's.
QWidget* ButtonsBelow(QWidget& window, QLayout* row);
// The widget that ScrolledContent gave the window.
QWidget* ContentOf(const QWidget& window);
// Lays out the content and then the window now, also before the window is first shown.
void Relayout(QWidget& window);
// After a part of the content was shown or hidden: the window takes the height its content now asks
// for, within the screen's room, so that a hidden part leaves no blank room behind; it grows across
// where the content asks for more width (a scroll bar), never narrows, and moves to stay on the screen.
void FollowContent(QWidget& window);
// Fits every window of the program as it is shown. Called once by the start-up.
void FitEveryWindow();

} // namespace WindowFit
