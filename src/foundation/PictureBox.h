#pragma once
#include "OleColor.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

// A drawing surface that keeps what was drawn on it: a canvas the size of the widget, a
// background and a drawing colour, a print position and a font. Units are pixels.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // Setting the background colour clears the box to it.
    QColor BackColor() const { return backColor_; }
    void setBackColor(const QColor& colour);
    QColor ForeColor() const { return foreColor_; }
    void setForeColor(const QColor& colour) { foreColor_ = colour; }

    // Clears to the background colour and moves the print position to the top left corner.
    void Cls();
    void FillRect(const QRectF& rect, const QColor& colour);

    double ScaleWidth() const { return width(); }
    double ScaleHeight() const { return height(); }
    double CurrentX() const { return currentX_; }
    double CurrentY() const { return currentY_; }
    void setCurrentX(double x) { currentX_ = x; }
    void setCurrentY(double y) { currentY_ = y; }

    double FontSize() const { return font().pointSizeF(); }
    void setFontSize(double points);
    bool FontBold() const { return font().bold(); }
    void setFontBold(bool bold);
    double TextWidth(const QString& text) const;
    double TextHeight(const QString& text) const;
    // Draws the text with its top left corner at the print position in the drawing colour,
    // on a transparent background; the print position then moves to the start of the next line.
    void Print(const QString& text);

    // What the box shows, for tests and for copying.
    QImage Canvas() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The canvas follows the widget's size; a grown canvas keeps what was drawn.
    QPixmap& canvas() const;

    mutable QPixmap canvas_;
    QColor backColor_;
    QColor foreColor_;
    double currentX_ = 0;
    double currentY_ = 0;
};
