/*
 * Checks the shared graphics helpers against a Fusion-based style whose frame, title, scroll bar
 * and menu-margin sizes are fixed, so each conversion from pixels to twips at 96 dpi gives a known
 * number: one pixel is 15 twips. The metric tests read sizes through the singleton that api()
 * returns. The window tests check redraw locking, stay-on-top changes, caption growth and dropdown
 * row counts on plain widgets. The picture tests grab the active window, and find drawn text by
 * scanning an image for dark pixels with inkOf.
 */
#include "ui_services/cSharedGraphicsAPI.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using ScaleMode = cSharedGraphicsAPI::ScaleMode;

namespace {

// A style with known sizes of window parts, so that the conversions give exact numbers.
class FixedMetricsStyle : public QProxyStyle
{
public:
    // Fusion answers every metric that is not overridden, so only the four sizes below are fixed;
    // the title defaults to 18 px, which is 270 twips at 96 dpi.
    explicit FixedMetricsStyle(int title = 18) : QProxyStyle(QStringLiteral("Fusion")), title_(title) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_ScrollBarExtent:
            return 17;
        case PM_MdiSubWindowFrameWidth:
            return 4;
        case PM_TitleBarHeight:
            return title_;
        case PM_MenuBarVMargin:
            return menuMargin;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
    // Public and read on each pixelMetric call, so a test can change it between two queries and
    // see the new value without making a new style.
    int menuMargin = 2;

private:
    int title_;
};

cSharedGraphicsAPI& api()
{
    return cSharedGraphicsAPI::Instance();
}

// The box around the dark pixels of an image and the mean place of those pixels.
struct Ink
{
    // Inclusive corners of the dark pixels, or a default null rectangle when there are none, which
    // isEmpty reports as empty.
    QRect box;
    QPointF centroid;
};

Ink inkOf(const QImage& image)
{
    // The bounds start inverted so the first dark pixel sets all four; when no pixel is dark they
    // stay inverted and the empty Ink below is returned instead.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                sx += x;
                sy += y;
                ++n;
            }
    if (n == 0)
        return {};
    // A QRect built from two points includes both, so a single dark pixel gives a 1 by 1 box; the
    // centroid is the plain mean of the dark pixels' coordinates.
    return {QRect(QPoint(left, top), QPoint(right, bottom)), QPointF(sx / n, sy / n)};
}

} // namespace

TEST(GraphicsMetrics, PixelsConvertToTheFormsUnitsAtTheLogicalDpi)
{
    struct Case
    {
        double pixels;
        double dpi;
        ScaleMode mode;
        int expected;
    };
    // Twips are pixels times 1440 over dpi: 4 px at 96 is 60, at 120 is 48, and 18 px at 144 is
    // 180; Pixels mode passes the value through unchanged.
    const Case cases[] = {
        {4, 96, ScaleMode::Twips, 60},    {18, 96, ScaleMode::Twips, 270}, {4, 96, ScaleMode::Pixels, 4},
        {4, 120, ScaleMode::Twips, 48},   {1, 960, ScaleMode::Twips, 2}, // 1.5 rounds to even
        {3, 960, ScaleMode::Twips, 4},                                   // 4.5 rounds to even
        {18, 144, ScaleMode::Twips, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixels << " px at " << c.dpi);
        EXPECT_EQ(cSharedGraphicsAPI::PixelsToUnits(c.pixels, c.dpi, c.mode), c.expected);
    }
}

TEST(GraphicsMetrics, WindowPartsComeFromTheFormsStyleUntilTheWindowIsFramed)
{
    FixedMetricsStyle style;
    QWidget form;
    form.setStyle(&style);
    // Every twip value below assumes 15 twips per pixel, so the test stops if the platform reports
    // another logical dpi.
    ASSERT_EQ(form.logicalDpiX(), 96);
    ASSERT_EQ(form.logicalDpiY(), 96);

    // The 4 px frame width becomes 60 twips, and the three other frame queries report the same
    // style metric.
    EXPECT_EQ(api().hWindowFrameWidth(&form), 60);
    EXPECT_EQ(api().FrameThickness(&form), 60);
    EXPECT_EQ(api().BorderThickness(&form), 60);
    EXPECT_EQ(api().WindowFrameWidth(&form), 60);
    // The 18 px title is 270 twips, and the 17 px scroll bar extent gives 255 twips in either
    // direction.
    EXPECT_EQ(api().WindowTitleHeight(&form), 270);
    EXPECT_EQ(api().hScrollBarHeight(&form), 255);
    EXPECT_EQ(api().vScrollBarWidth(&form), 255);

    EXPECT_EQ(api().hWindowFrameWidth(&form, ScaleMode::Pixels), 4);
    EXPECT_EQ(api().WindowTitleHeight(&form, ScaleMode::Pixels), 18);
    EXPECT_EQ(api().vScrollBarWidth(&form, ScaleMode::Pixels), 17);
}

TEST(GraphicsMetrics, MenuHeightFollowsTheStylesMenuBarLayout)
{
    FixedMetricsStyle style;
    QWidget form;
    form.setStyle(&style);
    // The menu height is measured rather than fixed; it must exceed the font's line height because
    // the style's vertical margin is added to it.
    const int narrow = api().WindowMenuHeight(&form, ScaleMode::Pixels);
    EXPECT_GT(narrow, form.fontMetrics().height());
    style.menuMargin = 7;
    // Raising the margin from 2 to 7 adds 5 px above and 5 below, so the height grows by 10; in
    // twips that is (narrow + 10) times 15.
    EXPECT_EQ(api().WindowMenuHeight(&form, ScaleMode::Pixels), narrow + 10);
    EXPECT_EQ(api().WindowMenuHeight(&form), (narrow + 10) * 15);
}

TEST(GraphicsWindows, AdjustWindowHeightGrowsOnlyForCaptionsAbove276Twips)
{
    struct Case
    {
        int titlePixels;
        int growth;
    };
    // 18 px is 270 twips; 24 px is 360 twips, 84 more, 5.6 px.
    const Case cases[] = {{18, 0}, {24, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titlePixels);
        FixedMetricsStyle style(c.titlePixels);
        QWidget form;
        form.setStyle(&style);
        form.resize(300, 200);
        // Only the height may change, by the caption's excess over 276 twips rounded to whole
        // pixels, so 5.6 becomes 6; the width must stay 300.
        api().AdjustWindowHeight(&form);
        EXPECT_EQ(form.height(), 200 + c.growth);
        EXPECT_EQ(form.width(), 300);
    }
}

TEST(GraphicsWindows, RedrawLockHoldsOneWindowAtATime)
{
    QWidget first;
    QWidget second;
    QWidget alreadyFrozen;
    alreadyFrozen.setUpdatesEnabled(false);

    // Locking a second window first releases the one held before, so at most one window has
    // updates switched off by the lock.
    api().LockWindowUpdate(&first);
    EXPECT_FALSE(first.updatesEnabled());
    api().LockWindowUpdate(&second);
    EXPECT_TRUE(first.updatesEnabled());
    EXPECT_FALSE(second.updatesEnabled());
    api().LockWindowUpdate(nullptr);
    EXPECT_TRUE(second.updatesEnabled());

    // Releasing does not switch on what someone else switched off.
    api().LockWindowUpdate(&alreadyFrozen);
    api().LockWindowUpdate(nullptr);
    EXPECT_FALSE(alreadyFrozen.updatesEnabled());

    // A window closed while locked needs no release.
    auto doomed = std::make_unique<QWidget>();
    api().LockWindowUpdate(doomed.get());
    // The widget is destroyed while it still holds the lock, and the release that follows must not
    // touch it.
    doomed.reset();
    api().LockWindowUpdate(nullptr);
}

TEST(GraphicsWindows, TopMostAndNormalKeepTheWindowWhereItIs)
{
    QWidget shown;
    shown.setGeometry(120, 80, 300, 200);
    shown.show();
    QApplication::processEvents();
    const QRect place = shown.geometry();

    // Changing the window flags of a shown Qt widget hides it, so these checks confirm that the
    // call shows it again at the same geometry once events are processed.
    api().MakeTopMost(&shown);
    QApplication::processEvents();
    EXPECT_TRUE(shown.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(shown.geometry(), place);

    api().MakeNormal(&shown);
    QApplication::processEvents();
    EXPECT_FALSE(shown.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(shown.geometry(), place);

    QWidget hidden;
    // A widget that was never shown gets the flag, but the call does not show it.
    api().MakeTopMost(&hidden);
    EXPECT_TRUE(hidden.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(hidden.isVisible());
}

TEST(GraphicsWindows, DropdownShowsTheEntriesThatFitAboveTheExtent)
{
    struct Case
    {
        int entries;
        int maxExtent;
        int expectedVisible;
    };
    // The box's top is 1500 twips, its height 420 and an entry 300 (28 - 8 = 20 px).
    const Case cases[] = {
        {8, 20000, 10},  // eight or fewer: left alone (Qt's default)
        {12, 3520, 5},   // 1600 twips of room
        {12, 20000, 12}, // room for more than there are
        {9, 1920, 1},    // no room: still one entry
        {30, 2819, 2},   // 899 twips: the part of a third entry is dropped
    };
    // Room is the extent minus the box's top and height, divided by the entry height and
    // truncated: 3520 - 1500 - 420 = 1600 twips gives 5, 2819 leaves 899 and gives 2, and 1920
    // leaves 0, which is raised to the minimum of 1; the count is capped at the number of entries.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, extent " << c.maxExtent);
        QWidget form;
        form.resize(400, 1000);
        QWidget frame(&form);
        // The box sits 60 px inside a frame that is 40 px down the form, so its top is 100 px,
        // 1500 twips, in the form's coordinates; the expected counts depend on measuring from the
        // form.
        frame.setGeometry(0, 40, 400, 900);
        QComboBox combo(&frame);
        combo.setGeometry(10, 60, 200, 28);
        for (int i = 0; i < c.entries; ++i)
            combo.addItem(QString::number(i));
        api().SetDropdownHeight(&form, &combo, c.maxExtent);
        EXPECT_EQ(combo.maxVisibleItems(), c.expectedVisible);
    }
}

TEST(GraphicsPictures, ScreenPictureOfTheActiveWindowLeavesTheClipboardAlone)
{
    QWidget window;
    window.setGeometry(50, 50, 160, 120);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::red);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.show();
    window.activateWindow();
    // Activation may arrive through the event loop, so events are processed up to 20 times until
    // the window is active.
    for (int i = 0; i < 20 && QApplication::activeWindow() != &window; ++i)
        QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &window);

    QImage kept(8, 8, QImage::Format_RGB32);
    kept.fill(Qt::blue);
    // A known blue image goes on the clipboard first, so any use of the clipboard by the grab
    // would replace it.
    QApplication::clipboard()->setImage(kept);

    // The true argument asks for the active window only; the picture must match its frame size,
    // and the point (80, 60) inside the red background shows that the window's own pixels were
    // captured.
    const QPixmap picture = api().GetScreenBitmap(true);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), window.frameGeometry().size());
    EXPECT_EQ(picture.toImage().pixelColor(80, 60), QColor(Qt::red));
    // Converting to RGB32 lets the comparison ignore whatever format the clipboard returns the
    // image in.
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), kept);
}

TEST(GraphicsPictures, RotatedTextIsCentredOnThePointAndTurnsCounterClockwise)
{
    struct Case
    {
        double angle;
        bool wide;
        // Where the heavy start of the text lies from the centre of its ink.
        int startDx;
        int startDy;
    };
    // The four M's carry far more ink than the four dots, so the centroid leans toward the start
    // of the text; counter-clockwise turns put that start on the left at 0, below at 90 (image y
    // grows downward), on the right at 180 and above at 270.
    const Case cases[] = {{0, true, -1, 0}, {90, false, 0, 1}, {180, true, 1, 0}, {270, false, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        QImage image(240, 240, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setPen(Qt::black);
            // The text is centred on (120, 110), which is checked to within 3 px of the ink box's
            // centre.
            api().DrawCenteredRotatedText(painter, QStringLiteral("MMMM...."), QStringLiteral("DejaVu Sans"),
                                          120, 110, c.angle, 14);
        }
        const Ink ink = inkOf(image);
        ASSERT_FALSE(ink.box.isEmpty());
        const QPointF middle = QRectF(ink.box).center();
        EXPECT_NEAR(middle.x(), 120, 3);
        EXPECT_NEAR(middle.y(), 110, 3);
        // Horizontal text at 0 and 180 gives a box wider than tall, and at 90 and 270 a box taller
        // than wide.
        EXPECT_EQ(ink.box.width() > ink.box.height(), c.wide);
        const QPointF lean = ink.centroid - middle;
        // The lean along the expected axis must exceed 2 px in the expected direction; an axis
        // with a zero entry is not checked.
        if (c.startDx != 0) {
            EXPECT_GT(lean.x() * c.startDx, 2);
        }
        if (c.startDy != 0) {
            EXPECT_GT(lean.y() * c.startDy, 2);
        }
    }
}
