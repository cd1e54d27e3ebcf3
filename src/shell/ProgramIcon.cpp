/*
 * Builds one icon out of the same bell, drawn at six pixmap sizes from 16 to 128 pixels.
 */
#include "ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64, 128}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The bell is laid out on a 64-unit square; scaling by size / 64 fits it to each pixmap,
        // for example 0.25 at 16 pixels.
        p.scale(size / 64.0, size / 64.0);
        p.setPen(QPen(QColor(0x1f, 0x4e, 0x79), 3));
        p.setBrush(QColor(0xf6, 0xc3, 0x43));
        QPainterPath bell;
        bell.moveTo(12, 46);
        bell.cubicTo(18, 40, 16, 14, 32, 12);
        bell.cubicTo(48, 14, 46, 40, 52, 46);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawEllipse(QPointF(32, 52), 6, 6);
        p.drawEllipse(QPointF(32, 9), 3, 3);
        icon.addPixmap(pm);
    }
    return icon;
}
