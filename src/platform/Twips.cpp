// Twips and device units: the one conversion the windows, the month view and the printer share.
#include "Twips.h"

#include <QPaintDevice>
#include <QtGlobal>

namespace Twips {
namespace {
constexpr double kMillimetresPerInch = 25.4;
constexpr double kDefaultDpi = 96.0;
} // namespace

double ToDevice(double twips, double dpi)
{
    // At 96 dpi, 720 twips (half an inch) give 48 units.
    return twips * dpi / PerInch;
}

double FromDevice(double units, double dpi)
{
    return units * PerInch / dpi;
}

double FromMillimetres(double mm)
{
    // 10 mm give 10 × 1440 / 25.4 ≈ 566.9 twips.
    return mm * PerInch / kMillimetresPerInch;
}

int ToPixels(double twips, double dpi, double scale)
{
    // The scale is applied before the one rounding, and qRound takes halves away from zero: 22.5
    // twips at 96 dpi is 1.5 units, so 2 pixels.
    return qRound(ToDevice(twips, dpi) * scale);
}

int FromPixels(double pixels, double dpi)
{
    return qRound(FromDevice(pixels, dpi));
}

double DpiX(const QPaintDevice& device)
{
    // A device reporting no resolution (0 or less) is taken at 96 dpi, so FromDevice never divides
    // by zero.
    return device.logicalDpiX() > 0 ? device.logicalDpiX() : kDefaultDpi;
}

double DpiY(const QPaintDevice& device)
{
    return device.logicalDpiY() > 0 ? device.logicalDpiY() : kDefaultDpi;
}

int ToPixelsX(const QPaintDevice& device, double twips)
{
    return ToPixels(twips, DpiX(device));
}

int ToPixelsY(const QPaintDevice& device, double twips)
{
    return ToPixels(twips, DpiY(device));
}
} // namespace Twips
