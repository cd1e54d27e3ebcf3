/*
 * A widget that draws text and filled rectangles onto an off-screen pixmap it keeps, with a
 * current print position, and copies that pixmap to the screen on each paint. The pixmap follows
 * the widget's size whenever it is drawn to or painted: the old drawing stays at the top left and
 * new area takes the back colour. Colours given as packed integers go through OleColorToQColor,
 * either as palette roles or as plain red, green and blue bytes.
 */
#include "cPictureBox.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <array>

QColor OleColorToQColor(quint32 oleColour)
{
    // With the high bit set the low byte indexes the role table against the application palette;
    // 0x8000000F gives index 15, the Button role, which the constructor uses as the back colour.
    if (oleColour & 0x80000000u) {
        // The system colour indices of the older platform, in their order, as palette roles.
        static constexpr std::array<QPalette::ColorRole, 25> roles = {
            QPalette::Button,
            QPalette::Window,
            QPalette::Highlight,
            QPalette::Mid,
            QPalette::Window,
            QPalette::Base,
            QPalette::Shadow,
            QPalette::WindowText,
            QPalette::Text,
            QPalette::HighlightedText,
            QPalette::Window,
            QPalette::Window,
            QPalette::Mid,
            QPalette::Highlight,
            QPalette::HighlightedText,
            QPalette::Button,
            QPalette::Dark,
            QPalette::PlaceholderText,
            QPalette::ButtonText,
            QPalette::WindowText,
            QPalette::Light,
            QPalette::Shadow,
            QPalette::Midlight,
            QPalette::ToolTipText,
            QPalette::ToolTipBase,
        };
        const quint32 index = oleColour & 0xFFu;
        const QPalette palette = QGuiApplication::palette();
        // An index past the 25 roles falls back to WindowText.
        return palette.color(index < roles.size() ? roles[index] : QPalette::WindowText);
    }
    // Otherwise red is the low byte, green the next and blue the third, so 0x0000FF is pure red
    // and 0xFF0000 pure blue.
    return QColor(int(oleColour & 0xFFu), int((oleColour >> 8) & 0xFFu), int((oleColour >> 16) & 0xFFu));
}

cPictureBox::cPictureBox(QWidget* parent)
    : QWidget(parent), backColor_(OleColorToQColor(0x8000000Fu)), foreColor_(OleColorToQColor(0x80000012u))
{
}

QPixmap& cPictureBox::canvas() const
{
    // At least 1x1, so a widget of zero size still has a non-null pixmap to fill and paint.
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

void cPictureBox::setBackColor(const QColor& colour)
{
    backColor_ = colour;
    // Changing the back colour wipes the whole drawing and sends the print position back to 0,0.
    Cls();
}

void cPictureBox::Cls()
{
    canvas().fill(backColor_);
    currentX_ = 0;
    currentY_ = 0;
    update();
}

void cPictureBox::FillRect(const QRectF& rect, const QColor& colour)
{
    QPainter p(&canvas());
    p.fillRect(rect, colour);
    update();
}

void cPictureBox::setFontSize(double points)
{
    // Zero or negative sizes leave the font unchanged.
    if (points <= 0)
        return;
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
}

void cPictureBox::setFontBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

double cPictureBox::TextWidth(const QString& text) const
{
    return QFontMetricsF(font()).horizontalAdvance(text);
}

// The height depends only on the font, never on the text.
double cPictureBox::TextHeight(const QString&) const
{
    return QFontMetricsF(font()).height();
}

void cPictureBox::Print(const QString& text)
{
    {
        QPainter p(&canvas());
        p.setFont(font());
        p.setPen(foreColor_);
        const QFontMetricsF metrics(font());
        // The baseline sits one ascent below currentY_, so the top of the text lines up with the
        // print position.
        p.drawText(QPointF(currentX_, currentY_ + metrics.ascent()), text);
    }
    // Each Print ends a line: x goes back to 0 and y moves down one line height.
    currentX_ = 0;
    currentY_ += TextHeight(text);
    update();
}

QImage cPictureBox::Canvas() const
{
    return canvas().toImage();
}

void cPictureBox::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Only the exposed rectangle is copied; calling canvas() here also brings the pixmap to the
    // widget's size.
    p.drawPixmap(event->rect(), canvas(), event->rect());
}
