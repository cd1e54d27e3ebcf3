#include "WindowPlacement.h"

#include <algorithm>

namespace WindowPlacement {
namespace {

// The start of a span of `length` kept within [first, first + room); a span longer than the
// room starts at `first`.
int keptStart(int start, int length, int first, int room)
{
    return std::max(first, std::min(start, first + room - length));
}

} // namespace

QRect KeptWithin(const QRect& frame, const QRect& available)
{
    if (!available.isValid())
        return frame;
    const int w = std::min(frame.width(), available.width());
    const int h = std::min(frame.height(), available.height());
    return {keptStart(frame.x(), w, available.x(), available.width()),
            keptStart(frame.y(), h, available.y(), available.height()), w, h};
}

QRect Centred(const QSize& frame, const QRect& available)
{
    QRect r(QPoint(0, 0), frame);
    r.moveCenter(available.center());
    return KeptWithin(r, available);
}

} // namespace WindowPlacement
