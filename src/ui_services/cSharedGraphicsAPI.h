#pragma once
#include <QPixmap>
#include <QPointer>
#include <QString>

class QComboBox;
class QPainter;
class QWidget;

// Window and drawing helpers: a redraw lock, the sizes of window parts in a form's units,
// topmost placement, the drop-down length of a combo box, rotated text and a picture of the
// screen. One program-wide instance.
class cSharedGraphicsAPI
{
public:
    // The coordinate units of a form; the program's forms measure in twips.
    enum class ScaleMode { Twips, Pixels };

    static cSharedGraphicsAPI& Instance();

    // Stops the redrawing of a window until the lock is released with nullptr. One window is
    // locked at a time: locking another releases the first. A window deleted while locked
    // needs no release.
    void LockWindowUpdate(QWidget* hWnd);

    // Grows the form by the part of the caption height above 276 twips, so that its client area
    // keeps the height it was designed with under a tall caption.
    void AdjustWindowHeight(QWidget* aForm);

    // A picture of the screen, or of the active window with its frame when ActiveWindow is true,
    // taken directly from the screen; the clipboard is left alone. Without an active window of
    // the program the whole screen is taken; a null picture when the platform refuses.
    QPixmap GetScreenBitmap(bool ActiveWindow);

    // Lets the list of a combo box with more than 8 entries show as many entries as fit between
    // the combo box and max_extent (in fForm's units, from fForm's top).
    void SetDropdownHeight(QWidget* fForm, QComboBox* cbo, int max_extent, ScaleMode mode = ScaleMode::Twips);

    // Sizes of window parts in frm's units: from the window's real decoration once the window
    // manager has framed it, otherwise from frm's style, at frm's logical DPI.
    int hScrollBarHeight(const QWidget* frm, ScaleMode mode = ScaleMode::Twips) const;
    int vScrollBarWidth(const QWidget* frm, ScaleMode mode = ScaleMode::Twips) const;
    int hWindowFrameWidth(const QWidget* frm, ScaleMode mode = ScaleMode::Twips) const;
    int FrameThickness(const QWidget* frm, ScaleMode mode = ScaleMode::Twips) const
    {
        return hWindowFrameWidth(frm, mode);
    }
    int BorderThickness(const QWidget* frm, ScaleMode mode = ScaleMode::Twips) const
    {
        return hWindowFrameWidth(frm, mode);
    }
    int WindowFrameWidth(const QWidget* frm, ScaleMode mode = ScaleMode::Twips) const
    {
        return hWindowFrameWidth(frm, mode);
    }
    int WindowTitleHeight(const QWidget* frm, ScaleMode mode = ScaleMode::Twips) const;
    int WindowMenuHeight(const QWidget* frm, ScaleMode mode = ScaleMode::Twips) const;

    // Takes the window out of, or puts it into, the group of windows that stay above the others,
    // keeping its place, size and visibility.
    void MakeNormal(QWidget* hWnd);
    void MakeTopMost(QWidget* hWnd);

    // Draws txt in a bold font of font_points points, rotated by angle degrees counter-clockwise
    // and centred on (x, Y) in the painter's coordinates, in the painter's pen colour.
    void DrawCenteredRotatedText(QPainter& pic, const QString& txt, const QString& Fontname, double x,
                                 double Y, double angle, double font_points);

    // A number of pixels in a form's units at the given logical DPI, a half rounding to even.
    static int PixelsToUnits(double pixels, double dpi, ScaleMode mode);
    static double UnitsToPixels(double units, double dpi, ScaleMode mode);

private:
    void setTopMost(QWidget* hWnd, bool topMost);

    QPointer<QWidget> locked_;
    bool lockedWasUpdating_ = true;
};
