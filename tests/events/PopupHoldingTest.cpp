// The rules of the one window that holds the reminder pop-ups: their order, arrivals and leaving.
#include "events/PopupHolding.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

TEST(PopupHoldingTest, SectionsLieInThePlacesOrderAndPopUpsOfOneHeadingInTheOrderTheyCame)
{
    QObject alarm, today, comingUp, laterAlarm, other;
    PopupHolding holding;
    const struct
    {
        const QObject* popup;
        QString heading;
        qsizetype section;
        bool opens;
    } arrivals[] =
        {
            {&alarm, "ALARM!", 0, true},       {&today, "TODAY!", 0, false},
            {&laterAlarm, "ALARM!", 2, false}, {&comingUp, "COMING UP", 1, false},
            {&other, "REMINDER", 1, false}, // a heading without a place of its own takes the first
        };
    for (const auto& a : arrivals) {
        SCOPED_TRACE(a.heading.toStdString());
        const PopupHolding::Taken taken = holding.Take(a.popup, a.heading);
        EXPECT_EQ(taken.section, a.section);
        EXPECT_TRUE(taken.fresh);
        EXPECT_EQ(taken.opens, a.opens);
    }
    EXPECT_EQ(holding.Held(), QList<PopupHolding::Key>({&today, &other, &comingUp, &alarm, &laterAlarm}));

    // A pop-up that comes up again where it is held stays where it lies.
    const PopupHolding::Taken again = holding.Take(&comingUp, "COMING UP");
    EXPECT_EQ(again.section, 2);
    EXPECT_FALSE(again.fresh);
    EXPECT_FALSE(again.opens);
}

TEST(PopupHoldingTest, TheLastPopUpToLeaveClosesTheWindowAndOneThatComesBackIsNewThere)
{
    QObject today, alarm, stranger;
    PopupHolding holding;
    holding.Take(&alarm, "ALARM!");
    holding.Take(&today, "TODAY!");
    EXPECT_FALSE(holding.Release(&stranger));
    EXPECT_FALSE(holding.Release(&alarm)) << "TODAY! still waits";
    EXPECT_FALSE(holding.Holds(&alarm));
    EXPECT_FALSE(holding.Release(&alarm)) << "gone already";

    // Back from its sleep, the alarm lies below the list as before.
    const PopupHolding::Taken back = holding.Take(&alarm, "ALARM!");
    EXPECT_TRUE(back.fresh);
    EXPECT_EQ(back.section, 1);
    EXPECT_FALSE(holding.Release(&today));
    EXPECT_TRUE(holding.Release(&alarm));
    EXPECT_TRUE(holding.Empty());
    EXPECT_TRUE(holding.Take(&today, "TODAY!").opens) << "a window opens again for the next";
}

TEST(PopupHoldingTest, AnOpenWindowGrowsNoFurtherThanTheScreenHoldsFromWhereACompositorPutsIt)
{
    const struct
    {
        int opened, room, most;
    } cases[] = {
        {228, 1050, 639}, // full HD: two pop-ups fit, a third scrolls
        {228, 510, 369},  // full HD at 200%: a second pop-up scrolls into view
        {510, 510, 510},  // opened as tall as the screen holds
        {600, 510, 600},  // a screen made smaller under it: it does not shrink for that
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        EXPECT_EQ(PopupHolding::HeightWhileOpen(c.opened, c.room), c.most);
        // Centred at its opening height, its bottom stays on the screen.
        if (c.opened <= c.room)
            EXPECT_LE((c.room - c.opened) / 2 + PopupHolding::HeightWhileOpen(c.opened, c.room), c.room);
    }
}

} // namespace
