#include "StatusStrip.h"

#include <algorithm>

namespace {
const QChar kEllipsis(0x2026);
}

namespace StatusStrip {
QString Fit(const QString& line, const QFontMetricsF& metrics, double width)
{
    // A line with more characters than the strip has pixels cannot fit (a zero-width mark aside):
    // measuring only that many keeps a megabyte line as cheap as a short one.
    const qsizetype room = qsizetype(std::max(width, 0.0)) + 1;
    const bool cut = line.size() > room;
    const QString head = cut ? line.left(room) : line;
    QString shown = metrics.elidedText(head, Qt::ElideRight, width);
    if (cut && shown == head)
        shown = head.chopped(1) + kEllipsis;
    return shown;
}

QString ToolTip(const QString& line)
{
    if (line.size() <= ToolTipLength)
        return line;
    return line.left(ToolTipLength - 1) + kEllipsis;
}
} // namespace StatusStrip
