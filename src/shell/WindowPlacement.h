#pragma once
#include <QRect>

// Where a window brought back to the screen may lie: within the screen's available area.
namespace WindowPlacement {

// The window's frame moved, and shrunk where it is larger, so that it lies within `available`
// (the screen less its panels). A frame kept larger by a minimum size starts at the area's
// left or top edge, so its title bar stays reachable.
QRect KeptWithin(const QRect& frame, const QRect& available);

// A frame of this size in the middle of `available`, then kept within it.
QRect Centred(const QSize& frame, const QRect& available);

} // namespace WindowPlacement
