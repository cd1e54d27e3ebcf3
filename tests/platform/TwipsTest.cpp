// Twips and device units: the exact conversions, the one rounding rule and the fallback resolution.
#include "platform/Twips.h"

#include <QPaintDevice>
#include <gtest/gtest.h>

namespace {
// A device that reports only its resolution.
class ResolutionDevice : public QPaintDevice
{
public:
    // A device whose logical resolution across and down is what it was given, so the conversions
    // can be tried at any resolution without a screen.
    ResolutionDevice(int dpiX, int dpiY) : dpiX_(dpiX), dpiY_(dpiY) {}
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        if (metric == PdmDpiX)
            return dpiX_;
        // Every metric other than the two resolutions reads as 0.
        return metric == PdmDpiY ? dpiY_ : 0;
    }

private:
    int dpiX_;
    int dpiY_;
};
} // namespace

TEST(Twips, ConvertToAndFromDeviceUnitsAtAResolution)
{
    struct Case
    {
        double twips;
        double dpi;
        double device;
    };
    // An inch is 1440 twips, so 15 twips make one unit at 96 dpi; 7 twips at 96 are 7/15 of a
    // unit, and each case is checked both ways.
    const Case cases[] = {
        {1440, 96, 96}, {15, 96, 1}, {1440, 600, 600}, {7, 96, 7.0 / 15}, {-30, 96, -2}, {0, 72, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.twips << " twips at " << c.dpi);
        EXPECT_DOUBLE_EQ(Twips::ToDevice(c.twips, c.dpi), c.device);
        EXPECT_DOUBLE_EQ(Twips::FromDevice(c.device, c.dpi), c.twips);
    }
    EXPECT_DOUBLE_EQ(Twips::FromMillimetres(25.4), 1440);
    // 210 mm is 210 / 25.4 inches, times 1440.
    EXPECT_DOUBLE_EQ(Twips::FromMillimetres(210), 11905.511811023622);
}

TEST(Twips, WholePixelsAndTwipsRoundHalvesAwayFromZero)
{
    struct Case
    {
        double twips;
        double dpi;
        double scale;
        int pixels;
    };
    // Pixels are twips × dpi / 1440 × scale: 300 twips at 96 dpi are 20 px, and 30 px at 1.5.
    const Case cases[] = {
        {7, 96, 1, 0},       // 0.47 px
        {8, 96, 1, 1},       // 0.53 px
        {45, 48, 1, 2},      // 1.5 px rounds up
        {-45, 48, 1, -2},    // -1.5 px rounds away from zero
        {2600, 120, 1, 217}, // 216.67 px
        {300, 96, 1.5, 30},  // a font half as large again stretches the design
        {150, 96, 1.25, 13}, // 12.5 px
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.twips << " twips at " << c.dpi << " x" << c.scale);
        EXPECT_EQ(Twips::ToPixels(c.twips, c.dpi, c.scale), c.pixels);
    }
    EXPECT_EQ(Twips::FromPixels(4, 96), 60);
    // One pixel at 960 dpi is 1.5 twips, which rounds away from zero to 2, and to -2 below zero.
    EXPECT_EQ(Twips::FromPixels(1, 960), 2); // 1.5 twips
    EXPECT_EQ(Twips::FromPixels(-1, 960), -2);
    EXPECT_EQ(Twips::FromPixels(7, 100), 101); // 100.8 twips
}

TEST(Twips, DeviceResolutionIsItsLogicalDpiOr96WhenItHasNone)
{
    const ResolutionDevice sheet(120, 144);
    EXPECT_EQ(Twips::DpiX(sheet), 120);
    EXPECT_EQ(Twips::DpiY(sheet), 144);
    // 1440 twips, an inch, at 120 dpi; 720 twips, half an inch, at 144 dpi.
    EXPECT_EQ(Twips::ToPixelsX(sheet, 1440), 120);
    EXPECT_EQ(Twips::ToPixelsY(sheet, 720), 72);

    // Neither 0 nor a negative resolution is used: each falls back to 96.
    const ResolutionDevice blank(0, -1);
    EXPECT_EQ(Twips::DpiX(blank), 96);
    EXPECT_EQ(Twips::DpiY(blank), 96);
    EXPECT_EQ(Twips::ToPixelsX(blank, 1440), 96);
}
