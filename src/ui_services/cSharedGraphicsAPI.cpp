#include "cSharedGraphicsAPI.h"

#include "platform/Twips.h"
#include "runtime/Value.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// The frame that the window manager put around frm's window, in pixels. Unknown until the
// window is shown and framed; a frameless window manager leaves it unknown too.
struct Decoration
{
    bool known = false;
    int side = 0;
    int top = 0;
    int bottom = 0;
};

Decoration decorationOf(const QWidget* frm)
{
    Decoration d;
    const QWidget* window = frm->window();
    if (!window->isVisible())
        return d;
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    if (inner == outer)
        return d;
    d.known = true;
    d.side = std::max(0, inner.left() - outer.left());
    d.top = std::max(0, inner.top() - outer.top());
    d.bottom = std::max(0, outer.bottom() - inner.bottom());
    return d;
}
} // namespace

cSharedGraphicsAPI& cSharedGraphicsAPI::Instance()
{
    static cSharedGraphicsAPI instance;
    return instance;
}

int cSharedGraphicsAPI::PixelsToUnits(double pixels, double dpi, ScaleMode mode)
{
    // The metrics are the run time's Longs: halves round to even.
    const double units = mode == ScaleMode::Twips ? Twips::FromDevice(pixels, dpi) : pixels;
    return int(RoundHalfEven(units));
}

double cSharedGraphicsAPI::UnitsToPixels(double units, double dpi, ScaleMode mode)
{
    return mode == ScaleMode::Twips ? Twips::ToDevice(units, dpi) : units;
}

void cSharedGraphicsAPI::LockWindowUpdate(QWidget* hWnd)
{
    if (locked_ && lockedWasUpdating_)
        locked_->setUpdatesEnabled(true);
    locked_ = nullptr;
    if (!hWnd)
        return;
    // A window whose updates were already off stays off when the lock is released.
    lockedWasUpdating_ = hWnd->updatesEnabled();
    hWnd->setUpdatesEnabled(false);
    locked_ = hWnd;
}

void cSharedGraphicsAPI::AdjustWindowHeight(QWidget* aForm)
{
    // The forms were laid out for a caption of 276 twips.
    const int title = WindowTitleHeight(aForm, ScaleMode::Twips);
    if (title <= 276)
        return;
    const double grow = UnitsToPixels(title - 276, Twips::DpiY(*aForm), ScaleMode::Twips);
    aForm->resize(aForm->width(), aForm->height() + int(RoundHalfEven(grow)));
}

QPixmap cSharedGraphicsAPI::GetScreenBitmap(bool ActiveWindow)
{
    QWidget* window = ActiveWindow ? QApplication::activeWindow() : nullptr;
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    if (!window)
        return screen->grabWindow(0);
    const QRect frame = window->frameGeometry().translated(-screen->geometry().topLeft());
    QPixmap picture = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    // Where the platform refuses to read the screen, the window can still draw itself.
    if (picture.isNull())
        picture = window->grab();
    return picture;
}

void cSharedGraphicsAPI::SetDropdownHeight(QWidget* fForm, QComboBox* cbo, int max_extent, ScaleMode mode)
{
    if (cbo->count() <= 8)
        return;
    const double dpi = Twips::DpiY(*fForm);
    // An entry is as high as the closed box less its frame and button margins.
    const int entryPixels = cbo->height() - 8;
    if (entryPixels <= 0)
        return;
    const qint64 entryUnits = PixelsToUnits(entryPixels, dpi, mode);
    if (entryUnits <= 0)
        return;
    const int topPixels = fForm->isAncestorOf(cbo) ? cbo->mapTo(fForm, QPoint(0, 0)).y() : cbo->y();
    const double room =
        max_extent - PixelsToUnits(topPixels, dpi, mode) - PixelsToUnits(cbo->height(), dpi, mode);
    const qint64 fit = qint64(RoundHalfEven(room)) / entryUnits;
    // The list shows at least one entry, even when the box sits at max_extent already.
    cbo->setMaxVisibleItems(int(std::clamp<qint64>(fit, 1, cbo->count())));
}

int cSharedGraphicsAPI::hScrollBarHeight(const QWidget* frm, ScaleMode mode) const
{
    return PixelsToUnits(frm->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, frm),
                         Twips::DpiY(*frm), mode);
}

int cSharedGraphicsAPI::vScrollBarWidth(const QWidget* frm, ScaleMode mode) const
{
    return PixelsToUnits(frm->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, frm),
                         Twips::DpiX(*frm), mode);
}

int cSharedGraphicsAPI::hWindowFrameWidth(const QWidget* frm, ScaleMode mode) const
{
    const Decoration d = decorationOf(frm);
    const int pixels =
        d.known ? d.side : frm->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frm);
    return PixelsToUnits(pixels, Twips::DpiX(*frm), mode);
}

int cSharedGraphicsAPI::WindowTitleHeight(const QWidget* frm, ScaleMode mode) const
{
    const Decoration d = decorationOf(frm);
    // The top of the frame holds the caption above a sizing border as thick as the bottom one.
    const int pixels = d.known ? std::max(0, d.top - d.bottom)
                               : frm->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frm);
    return PixelsToUnits(pixels, Twips::DpiY(*frm), mode);
}

int cSharedGraphicsAPI::WindowMenuHeight(const QWidget* frm, ScaleMode mode) const
{
    // A one-line menu bar in frm's style, measured as the style lays it out.
    QMenuBar bar;
    bar.setStyle(frm->style());
    bar.addAction(QStringLiteral("File"));
    return PixelsToUnits(bar.sizeHint().height(), Twips::DpiY(*frm), mode);
}

void cSharedGraphicsAPI::MakeNormal(QWidget* hWnd)
{
    setTopMost(hWnd, false);
}

void cSharedGraphicsAPI::MakeTopMost(QWidget* hWnd)
{
    setTopMost(hWnd, true);
}

void cSharedGraphicsAPI::setTopMost(QWidget* hWnd, bool topMost)
{
    QWidget* window = hWnd->window();
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == topMost)
        return;
    // Changing a window's flags hides it, so a shown window is shown again where it was.
    const bool shown = window->isVisible();
    const QRect place = window->geometry();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
    if (shown) {
        window->setGeometry(place);
        window->show();
    }
}

void cSharedGraphicsAPI::DrawCenteredRotatedText(QPainter& pic, const QString& txt, const QString& Fontname,
                                                 double x, double Y, double angle, double font_points)
{
    const QPaintDevice* device = pic.device();
    const double dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    QFont font(Fontname);
    font.setPixelSize(std::max(1, int(RoundHalfEven(font_points * dpi / 72.0))));
    font.setBold(true);
    const QFontMetricsF metrics(font, device);
    const double w = metrics.horizontalAdvance(txt);
    // The text's own cell height, so that the whole cell and not only its em square is centred.
    const double h = metrics.height();
    const double a = -angle * std::numbers::pi / 180.0;
    const double left = x - w * std::cos(a) / 2 + h * std::sin(a) / 2;
    const double top = Y - w * std::sin(a) / 2 - h * std::cos(a) / 2;

    pic.save();
    pic.setFont(font);
    pic.translate(left, top);
    pic.rotate(-angle);
    pic.drawText(QPointF(0, metrics.ascent()), txt);
    pic.restore();
}
