// Where the reminder pop-ups lie on the screen so that none of them covers another.
#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

namespace PopupPlacement {

// The headings of the pop-ups, in the order of their places: TODAY!, COMING UP, ALARM!.
const QStringList& Order();
// The place of the pop-up with this heading in that order; a heading it does not name takes the
// first.
qsizetype PlaceOf(const QString& heading);

// The top-left corners of frames of the sizes given, in their order: in a grid centred in
// `available` (the screen less its panels), `gap` apart, with as many side by side as fit. Where
// the area cannot hold them apart, each lies `gap` to the right of and below the one before, so
// every title bar stays in reach.
std::vector<QPoint> Apart(const std::vector<QSize>& frames, const QRect& available, int gap);

} // namespace PopupPlacement
