/*
 * Draws onto a retained pixmap that paintEvent copies to the screen. Each drawing call paints the
 * canvas and then asks for a repaint.
 */
#include "PictureBox.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent), backColor_(OleColorToQColor(0x8000000Fu)), foreColor_(OleColorToQColor(0x80000012u))
{
}

QPixmap& PictureBox::canvas() const
{
    // The canvas is never smaller than 1 by 1, so a widget with no size still gets a usable
    // pixmap. When the widget shrinks, what was drawn is cropped.
    const QSize wanted = size().expandedTo(QSize(1, 1));
    if (canvas_.size() != wanted) {
        QPixmap grown(wanted);
        grown.fill(backColor_);
        if (!canvas_.isNull()) {
            QPainter p(&grown);
            p.drawPixmap(0, 0, canvas_);
        }
        canvas_ = grown;
    }
    return canvas_;
}

void PictureBox::setBackColor(const QColor& colour)
{
    backColor_ = colour;
    Cls();
}

void PictureBox::Cls()
{
    canvas().fill(backColor_);
    currentX_ = 0;
    currentY_ = 0;
    update();
}

void PictureBox::FillRect(const QRectF& rect, const QColor& colour)
{
    QPainter p(&canvas());
    p.fillRect(rect, colour);
    update();
}

void PictureBox::setFontSize(double points)
{
    // Sizes of zero or less are ignored and the font stays as it is.
    if (points <= 0)
        return;
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
}

void PictureBox::setFontBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

double PictureBox::TextWidth(const QString& text) const
{
    return QFontMetricsF(font()).horizontalAdvance(text);
}

double PictureBox::TextHeight(const QString&) const
{
    return QFontMetricsF(font()).height();
}

void PictureBox::Print(const QString& text)
{
    {
        QPainter p(&canvas());
        p.setFont(font());
        p.setPen(foreColor_);
        const QFontMetricsF metrics(font());
        // drawText places the baseline, so the ascent is added to put the top of the text at the
        // print position.
        p.drawText(QPointF(currentX_, currentY_ + metrics.ascent()), text);
    }
    currentX_ = 0;
    currentY_ += TextHeight(text);
    update();
}

QImage PictureBox::Canvas() const
{
    return canvas().toImage();
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Only the area to repaint is copied.
    p.drawPixmap(event->rect(), canvas(), event->rect());
}
