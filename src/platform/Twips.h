// Twips (1,440 to the inch) and device units at a resolution, converted with one rounding rule.
#pragma once

class QPaintDevice;

namespace Twips {
inline constexpr double PerInch = 1440.0;

// Exact conversions at dpi dots per inch, for drawing in floating point.
double ToDevice(double twips, double dpi);
double FromDevice(double units, double dpi);
double FromMillimetres(double mm);

// Whole pixels and whole twips: halves round away from zero. scale stretches the designed
// arrangement (a window laid out for a larger font); 1 keeps it.
int ToPixels(double twips, double dpi, double scale = 1.0);
int FromPixels(double pixels, double dpi);

// A device's logical resolution across and down; 96 where it reports none.
double DpiX(const QPaintDevice& device);
double DpiY(const QPaintDevice& device);

// Twips across and down on a device (a window), in whole pixels at its logical resolution.
int ToPixelsX(const QPaintDevice& device, double twips);
int ToPixelsY(const QPaintDevice& device, double twips);
} // namespace Twips
