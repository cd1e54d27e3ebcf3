// The places of the reminder pop-ups on screens of several sizes and scales.
#include "events/PopupPlacement.h"

#include <gtest/gtest.h>

namespace {

// The pop-up's own size in device-independent pixels; a window manager's frame does not grow with
// the program's scale, so in those pixels it shrinks as the scale grows.
QSize Frame(double scale)
{
    return QSize(437 + int(2 / scale), 227 + int(24 / scale));
}

// The screen less a panel at its bottom, in device-independent pixels.
QRect Available(int width, int height, double scale, QPoint origin = {})
{
    return QRect(origin, QSize(int(width / scale), int((height - 30) / scale)));
}

constexpr int kGap = 32;

TEST(PopupPlacementTest, ThreePopUpsLieApartWithinTheScreenWhereItHoldsThem)
{
    const struct
    {
        const char* name;
        QRect available;
        double scale;
        bool apart;
    } cases[] = {
        {"full HD", Available(1920, 1080, 1), 1, true},
        {"full HD at 200%", Available(1920, 1080, 2), 2, true},
        {"4K at 200%", Available(3840, 2160, 2), 2, true},
        {"4K at 150%", Available(3840, 2160, 1.5), 1.5, true},
        {"laptop", Available(1366, 768, 1), 1, true},
        {"laptop at 125%", Available(1366, 768, 1.25), 1.25, true},
        {"square", Available(1280, 1024, 1), 1, true},
        {"second screen", Available(1920, 1080, 1, {1920, 0}), 1, true},
        {"screen left of the primary", Available(1280, 1024, 1, {-1280, 56}), 1, true},
        {"small", Available(800, 600, 1), 1, false},
        {"laptop at 200%", Available(1366, 768, 2), 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QSize> frames(3, Frame(c.scale));
        const std::vector<QPoint> corners = PopupPlacement::Apart(frames, c.available, kGap);
        ASSERT_EQ(corners.size(), 3u);
        std::vector<QRect> placed;
        for (size_t i = 0; i < 3; ++i)
            placed.emplace_back(corners[i], frames[i]);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(c.available.contains(placed[i])) << i;
            for (size_t j = i + 1; j < 3; ++j) {
                // Apart means a gap between them; otherwise each title bar still shows.
                const QRect grown = placed[i].adjusted(-kGap / 2, -kGap / 2, kGap / 2, kGap / 2);
                if (c.apart)
                    EXPECT_FALSE(grown.intersects(placed[j])) << i << " and " << j;
                else
                    EXPECT_EQ(corners[j] - corners[i], QPoint(kGap, kGap) * int(j - i));
            }
        }
    }
}

TEST(PopupPlacementTest, PopUpsGoInOneRowWhenItFitsElseInRowsCentredInTheArea)
{
    const QSize frame(437, 251);
    const std::vector<QSize> three(3, frame);
    // 3 * 437 + 2 * 32 = 1375 wide, centred in 1920; 251 high, centred in 1050 below y 30.
    EXPECT_EQ(PopupPlacement::Apart(three, {0, 30, 1920, 1050}, kGap),
              (std::vector<QPoint>{{272, 429}, {741, 429}, {1210, 429}}));
    // Two in the first row and one below them on the left.
    EXPECT_EQ(PopupPlacement::Apart(three, {0, 0, 1280, 994}, kGap),
              (std::vector<QPoint>{{187, 230}, {656, 230}, {187, 513}}));
    // A column, when not even two fit side by side.
    EXPECT_EQ(PopupPlacement::Apart(three, {0, 0, 600, 900}, kGap),
              (std::vector<QPoint>{{81, 41}, {81, 324}, {81, 607}}));
    EXPECT_EQ(PopupPlacement::Apart({frame}, {100, 0, 600, 300}, kGap), (std::vector<QPoint>{{181, 24}}));
    EXPECT_TRUE(PopupPlacement::Apart({}, {0, 0, 600, 300}, kGap).empty());
}

TEST(PopupPlacementTest, APopUpOfItsOwnSizeKeepsTheOthersApartToo)
{
    // A pop-up laid out for a larger font is wider and taller than the others.
    const std::vector<QSize> frames{{437, 251}, {600, 320}, {437, 251}};
    const QRect area(0, 0, 1366, 738);
    const std::vector<QPoint> corners = PopupPlacement::Apart(frames, area, kGap);
    ASSERT_EQ(corners.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const QRect a(corners[i], frames[i]);
        EXPECT_TRUE(area.contains(a)) << i;
        for (size_t j = i + 1; j < 3; ++j)
            EXPECT_FALSE(a.intersects(QRect(corners[j], frames[j]))) << i << " and " << j;
    }
}

TEST(PopupPlacementTest, PopUpsLargerThanTheAreaStartAtItsCorner)
{
    const std::vector<QSize> frames(3, QSize(900, 700));
    EXPECT_EQ(PopupPlacement::Apart(frames, {10, 20, 800, 600}, kGap),
              (std::vector<QPoint>{{10, 20}, {10, 20}, {10, 20}}));
}

} // namespace
