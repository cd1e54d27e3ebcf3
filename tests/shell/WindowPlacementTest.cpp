/*
 * Tests WindowPlacement, which fits a window frame into an available screen area. KeptWithin moves
 * a frame back inside the area, shrinks it when it is larger than the area, and leaves it as it is
 * when the area is empty. Centred places a size in the middle of an area, cut to the area's size.
 */
#include "shell/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacementTest, AFrameIsMovedAndIfNeedBeShrunkIntoTheAvailableArea)
{
    const QRect screen(0, 0, 1600, 1000);
    const QRect abovePanel(0, 0, 1600, 970);
    const QRect secondScreen(1600, 0, 1280, 1024);
    const struct
    {
        const char* name;
        QRect frame;
        QRect available;
        QRect kept;
    } cases[] = {
        {"inside stays", {100, 100, 640, 440}, screen, {100, 100, 640, 440}},
        {"touching the edges stays", {960, 560, 640, 440}, screen, {960, 560, 640, 440}},
        {"past the bottom edge", {960, 575, 640, 440}, screen, {960, 560, 640, 440}},
        {"under a panel", {960, 575, 640, 440}, abovePanel, {960, 530, 640, 440}},
        {"past the right edge", {1500, 100, 640, 440}, screen, {960, 100, 640, 440}},
        {"left of and above the screen", {-300, -20, 640, 440}, screen, {0, 0, 640, 440}},
        {"on a screen that went away", {3000, 1200, 640, 440}, screen, {960, 560, 640, 440}},
        {"on a second screen", {2700, 900, 640, 440}, secondScreen, {2240, 584, 640, 440}},
        {"wider than the area", {200, 100, 1800, 440}, screen, {0, 100, 1600, 440}},
        {"taller than the area", {200, 100, 640, 1200}, abovePanel, {200, 0, 640, 970}},
        {"no area known", {3000, 1200, 640, 440}, QRect(), {3000, 1200, 640, 440}},
    };
    // Worked case "on a second screen": the right edge 2700 + 640 passes 1600 + 1280 = 2880, so x
    // becomes 2880 - 640 = 2240; the bottom 900 + 440 passes 1024, so y becomes 1024 - 440 = 584.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::KeptWithin(c.frame, c.available), c.kept);
    }
}

TEST(WindowPlacementTest, ACentredFrameLiesInTheMiddleAndWithinTheArea)
{
    // (1600 - 640) / 2 = 480 and (1000 - 440) / 2 = 280.
    EXPECT_EQ(WindowPlacement::Centred({640, 440}, {0, 0, 1600, 1000}), QRect(480, 280, 640, 440));
    // The area's origin is added: 1600 + (1280 - 640) / 2 = 1920 and 30 + (994 - 440) / 2 = 307.
    EXPECT_EQ(WindowPlacement::Centred({640, 440}, {1600, 30, 1280, 994}), QRect(1920, 307, 640, 440));
    // A width of 2000 is cut to the area's 1600, which leaves x at 0.
    EXPECT_EQ(WindowPlacement::Centred({2000, 440}, {0, 0, 1600, 1000}), QRect(0, 280, 1600, 440));
}

} // namespace
