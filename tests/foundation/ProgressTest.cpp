/*
 * Draws progress bars and centred text into a 200 by 60 PictureBox and reads the result back pixel
 * by pixel. A fake monotonic clock fixes the time, so the drawing throttle can be stepped in
 * milliseconds. barWidth and inkOf reduce a canvas to the bar's length and to the box around the
 * printed text.
 */
#include "foundation/PictureBox.h"
#include "foundation/cSharedProgress.h"
#include "runtime/Clock.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// Default bar colour, the same as OleColorToQColor(0x80FF80).
const QColor kBar = QColor(0x80, 0xFF, 0x80);

// Width of the bar: the run of bar-coloured pixels from the left along the top row, which
// the centred text never reaches in a box this tall.
int barWidth(const QImage& canvas, const QColor& bar = kBar)
{
    int x = 0;
    while (x < canvas.width() && canvas.pixelColor(x, 0) == bar)
        ++x;
    return x;
}

// The pixels that are neither background nor bar: what was printed.
QRect inkOf(const QImage& canvas, const QColor& bar = kBar)
{
    // The system colour 0x80000005 maps to the palette's base colour, the box's background.
    const QColor base = OleColorToQColor(0x80000005);
    QRect ink;
    // Joins every printed pixel into one bounding rectangle; an empty result means nothing was
    // printed.
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const QColor c = canvas.pixelColor(x, y);
            if (c != base && c != bar)
                ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

class ProgressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::SetFakeMonotonic(10000);
        // At 200 pixels wide a bar's length is its fraction times 200, so 50 of 200 gives 50.
        box.resize(200, 60);
    }
    void TearDown() override { Clock::Reset(); }

    PictureBox box;
    cSharedProgress progress;
};

TEST_F(ProgressTest, BarWidthFollowsTheFractionAndThePercentIsCentred)
{
    // 1 of 3 gives 66.7 pixels, hence 67 within one; a max of 0 gives an empty bar with current 0
    // and a full bar showing 300% with current 3; a negative current shows 0%.
    const struct
    {
        double current, max;
        int width;
        const char* percent;
    } cases[] = {
        {50, 200, 50, "25%"}, {0, 200, 0, "0%"},   {200, 200, 200, "100%"}, {1, 3, 67, "33%"},
        {0, 0, 0, "0%"},      {3, 0, 200, "300%"}, {-5, 200, 0, "0%"},
    };
    for (const auto& c : cases) {
        // The forced call draws despite the throttle, so every case draws at the same fake time.
        progress.ShowProgressStringForced(&box, c.current, c.max, QString());
        const QImage canvas = box.Canvas();
        EXPECT_NEAR(barWidth(canvas), c.width, 1) << c.current << "/" << c.max;
        const QRect ink = inkOf(canvas);
        ASSERT_FALSE(ink.isEmpty()) << c.percent;
        EXPECT_NEAR(ink.center().x(), 100, 2) << c.percent;
        EXPECT_NEAR(ink.center().y(), 30, 4) << c.percent;
        EXPECT_NEAR(ink.width(), box.TextWidth(c.percent), 3) << c.percent;
    }
}

TEST_F(ProgressTest, TextIsShownInsteadOfThePercentAndColoursAreHonoured)
{
    // OLE colours keep red in the low byte, so 0x0000FF is red, and the bar is drawn in it too.
    progress.ShowProgressString(&box, 100, 200, "Copying report.txt", 0x0000FF);
    const QImage canvas = box.Canvas();
    const QColor red(255, 0, 0);
    EXPECT_EQ(barWidth(canvas, red), 100);
    EXPECT_EQ(canvas.pixelColor(150, 0), OleColorToQColor(0x80000005));
    // Red text over the red bar is invisible; its right half still shows on the background.
    int redOnBackground = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 101; x < canvas.width(); ++x)
            redOnBackground += canvas.pixelColor(x, y) == red;
    EXPECT_GT(redOnBackground, 0);
}

TEST_F(ProgressTest, ASecondDrawWithinTheThrottleDoesNothingButTheFinalStateAlwaysDraws)
{
    progress.ShowProgressString(&box, 50, 200, "");
    EXPECT_EQ(barWidth(box.Canvas()), 50);

    // 149 ms after the last drawing both kinds of call are skipped; at 150 ms one draws again.
    Clock::Advance(149);
    progress.ShowProgressString(&box, 150, 200, "");
    progress.ShowProgressPercent(&box, 150, 200);
    EXPECT_EQ(barWidth(box.Canvas()), 50);

    Clock::Advance(1);
    progress.ShowProgressString(&box, 100, 200, "");
    EXPECT_EQ(barWidth(box.Canvas()), 100);

    // Only 10 ms later, a call whose current equals max still draws.
    Clock::Advance(10);
    progress.ShowProgressString(&box, 200, 200, "");
    EXPECT_EQ(barWidth(box.Canvas()), 200);

    Clock::Advance(10);
    progress.ShowProgressStringForced(&box, 20, 200, "");
    EXPECT_EQ(barWidth(box.Canvas()), 20);
}

TEST_F(ProgressTest, AnythingButAPictureBoxIsLeftAloneAndDoesNotCountAsADrawing)
{
    QWidget plain;
    // A plain widget and a null pointer draw nothing and do not start the throttle, so the next
    // call at the same fake time still draws.
    progress.ShowProgressString(&plain, 50, 200, "");
    progress.ShowProgressString(nullptr, 50, 200, "");
    progress.PrintCentered(&plain, "x", true, 0, 0);
    progress.PrintHorzCenter(nullptr, "x", 0, 0, false);
    progress.ShowProgressString(&box, 80, 200, "");
    EXPECT_EQ(barWidth(box.Canvas()), 80);
}

TEST_F(ProgressTest, PrintCenteredAndPrintHorzCenter)
{
    const QColor blue(0, 0, 255);
    // With the third argument true, the back colour 0xFF0000, blue in this encoding, covers the
    // black background, and the fore colour 0x00FF00 stays on the box as green.
    box.setBackColor(QColor(0, 0, 0));
    progress.PrintCentered(&box, "Middle", true, 0x00FF00, 0xFF0000);
    QImage canvas = box.Canvas();
    EXPECT_EQ(canvas.pixelColor(0, 0), blue);
    const QRect ink = inkOf(canvas, blue);
    EXPECT_NEAR(ink.center().x(), 100, 2);
    EXPECT_NEAR(ink.center().y(), 30, 4);
    EXPECT_EQ(box.ForeColor(), QColor(0, 255, 0));

    box.Cls();
    box.setCurrentY(5);
    // Prints at the CurrentY set above with font size 14, and moves CurrentY down past the line.
    progress.PrintHorzCenter(&box, "Hi", 0x0000FF, 14, true);
    canvas = box.Canvas();
    const QRect line = inkOf(canvas, blue);
    EXPECT_NEAR(line.center().x(), 100, 2);
    EXPECT_GE(line.top(), 5);
    EXPECT_EQ(box.FontSize(), 14);
    EXPECT_FALSE(box.FontBold());
    EXPECT_GT(box.CurrentY(), 5);
}

TEST(ProgressColours, OleColoursConvert)
{
    const QPalette palette = QGuiApplication::palette();
    // Plain values read as 0xBBGGRR; values with the high bit set name system palette roles.
    EXPECT_EQ(OleColorToQColor(0x123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(OleColorToQColor(0x80FF80), QColor(0x80, 0xFF, 0x80));
    EXPECT_EQ(OleColorToQColor(0x80000005), palette.color(QPalette::Base));
    EXPECT_EQ(OleColorToQColor(0x80000012), palette.color(QPalette::ButtonText));
    EXPECT_EQ(OleColorToQColor(0x80000008), palette.color(QPalette::Text));
}

} // namespace
