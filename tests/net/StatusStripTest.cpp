#include "net/StatusStrip.h"

#include <QFont>
#include <gtest/gtest.h>

namespace {
const QChar kEllipsis(0x2026);

TEST(StatusStripTest, ALineThatDoesNotFitIsCutWithAnEllipsis)
{
    const QFontMetricsF metrics{QFont()};
    const double room = 300;
    const struct
    {
        const char* what;
        QString line;
        bool cut;
    } cases[] = {
        {"a short line", QStringLiteral("Latest available version is 2.2.34"), false},
        {"an empty line", QString(), false},
        {"a long sentence", QStringLiteral("Update check failed. Visit ") + QString(200, 'a'), true},
        {"a megabyte line", QString(1000000, 'x'), true},
        {"a megabyte of marks without width", QStringLiteral("a") + QString(1000000, QChar(0x0301)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = StatusStrip::Fit(c.line, metrics, room);
        if (!c.cut) {
            EXPECT_EQ(shown, c.line);
            continue;
        }
        EXPECT_TRUE(shown.endsWith(kEllipsis));
        EXPECT_LT(shown.size(), 400);
        EXPECT_TRUE(c.line.startsWith(shown.chopped(1)));
        EXPECT_LE(metrics.horizontalAdvance(shown), room + metrics.horizontalAdvance(kEllipsis));
    }
}

TEST(StatusStripTest, AToolTipHoldsTheLineUpToItsLength)
{
    const QString fits(StatusStrip::ToolTipLength, 'a');
    EXPECT_EQ(StatusStrip::ToolTip(fits), fits);
    const QString tip = StatusStrip::ToolTip(fits + QStringLiteral("b"));
    EXPECT_EQ(tip.size(), StatusStrip::ToolTipLength);
    EXPECT_EQ(tip, fits.left(StatusStrip::ToolTipLength - 1) + kEllipsis);
}
} // namespace
