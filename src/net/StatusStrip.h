#pragma once
#include <QFontMetricsF>
#include <QString>

// How a line from the transfer or the site is shown in one line of fixed width: a line that does
// not fit is cut and ends in "…", so no text, however long, widens or stalls the window.
namespace StatusStrip {
// The line as it fits `width` pixels in the font of `metrics`.
QString Fit(const QString& line, const QFontMetricsF& metrics, double width);
// The line as a tool tip shows it: whole unless it is longer than a tool tip can show at once.
QString ToolTip(const QString& line);
// Characters a tool tip holds before it is cut.
constexpr qsizetype ToolTipLength = 1024;
} // namespace StatusStrip
