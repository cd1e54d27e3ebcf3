/*
 * Drives a frmMonthView through its widgets to check its title, category list, navigation buttons,
 * cell text and tool tips, layout and the enabling of its controls. Each test calls Open, which
 * loads the settings through the fixture, builds the view on the shared context and shows April
 * 2008 with category index 20 selected. Events written after that are seen only once the month is
 * loaded again, by LoadMonth or by a navigation button. CellOf maps a date to its label, so no
 * test needs to know on which weekday a month begins.
 */
#include "MonthViewFixture.h"
#include "WindowDriver.h"
#include "editor/frmMonthView.h"
#include "foundation/OleColor.h"
#include "platform/RecordingPrinterObject.h"
#include "platform/ScriptedDialogService.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

using namespace monthview;

namespace {

class MonthViewTest : public MonthViewTestBase
{
protected:
    // Start must run before the view is built, because the view reads the context that Start
    // fills; index 20 is the entry titled All Categories.
    void Open(const QByteArray& settingsFile = "Owner,Alice\r\n")
    {
        Start(settingsFile);
        view = std::make_unique<frmMonthView>(ctx);
        view->LoadMonth(4, 2008, 20);
    }
    // CellIndex places a day relative to the first of its month; April 2008 begins on a Tuesday,
    // so under the Sunday-first headers cell 0 stays blank, as the first test checks.
    QLabel* CellOf(int year, int month, int day) const
    {
        return view->Calbox[size_t(MonthGrid::CellIndex(D(year, month, 1), D(year, month, day)))];
    }
    // What a tool tip shows.
    static QString Shown(const QString& toolTip)
    {
        QTextDocument doc;
        doc.setHtml(toolTip);
        return doc.toPlainText();
    }

    // Empty until Open runs; destroyed with the fixture.
    std::unique_ptr<frmMonthView> view;
};

TEST_F(MonthViewTest, OpensOnTheMonthForAllCategoriesWithItsControls)
{
    Open();
    EXPECT_EQ(view->windowTitle(), "Zov Monthly View (All Categories)");
    EXPECT_EQ(view->cmbLayers->count(), 21);
    EXPECT_EQ(view->cmbLayers->currentIndex(), 20);
    EXPECT_EQ(view->cmbLayers->itemText(0), "Shared");
    EXPECT_EQ(view->lblDate->text(), "April 2008");
    EXPECT_TRUE(view->lblDate->font().bold());
    EXPECT_EQ(view->lblDate->font().pointSize(), 12);
    // The header row starts on Sunday.
    const char* days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(view->lblDay[size_t(i)]->text(), days[i]);
    // An ampersand in a caption marks its keyboard mnemonic, so it is part of the expected text.
    const struct
    {
        QPushButton* button;
        const char* caption;
        const char* toolTip;
        bool bold;
    } buttons[] = {
        {view->cmd_prevyear, "<<", "Previous Year", true},
        {view->cmd_prevmonth, "&<", "Previous Month", true},
        {view->cmdNow, "< >", "Return to current month and year", true},
        {view->cmd_nextmonth, "&>", "Next Month", true},
        {view->cmd_nextyear, ">>", "Next Year", true},
        {view->cmd_print, "&Print Event List", "", false},
        {view->cmdViewEvents, "View Event List", "", false},
        {view->cmd_exit, "&Exit", "", true},
        {view->cmdPrintCal, "Print &Calendar", "", false},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.caption);
        EXPECT_EQ(b.button->text(), b.caption);
        EXPECT_EQ(b.button->toolTip(), b.toolTip);
        EXPECT_EQ(b.button->font().bold(), b.bold);
        EXPECT_EQ(b.button->parentWidget(), view->Frame1);
    }
    EXPECT_EQ(CellOf(2008, 4, 1)->text(), "1");
    // The first cell of April 2008 comes before the first, so it has no day number and keeps the
    // grid's plain background.
    EXPECT_EQ(view->Calbox[0]->text(), "");
    EXPECT_EQ(view->Calbox[0]->palette().color(QPalette::Window),
              OleColorToQColor(MonthGrid::WindowBackColor));
    // The fake today, 15 April, gets its own background colour.
    EXPECT_EQ(CellOf(2008, 4, 15)->palette().color(QPalette::Window), QColor(0xFF, 0xE0, 0xC0));
}

TEST_F(MonthViewTest, ButtonsStepTheMonthAndKeepTheCategory)
{
    // The settings name category 3 Garden, which becomes the window title once that category is
    // chosen.
    Open("Owner,Alice\r\nLayer3,Garden\r\n");
    WriteFile("Events.xml", {OneOff("Garden party", D(2009, 1, 10), 3), OneOff("Other", D(2009, 1, 10), 4)});
    view->cmbLayers->setCurrentIndex(3);
    EXPECT_EQ(view->windowTitle(), "Zov Monthly View (Garden)");
    EXPECT_EQ(view->lblDate->text(), "April 2008");
    const struct
    {
        QPushButton* button;
        int month;
        int year;
    } steps[] = {
        {view->cmd_nextyear, 4, 2009},  {view->cmd_prevmonth, 3, 2009},  {view->cmd_prevmonth, 2, 2009},
        {view->cmd_prevmonth, 1, 2009}, {view->cmd_prevmonth, 12, 2008}, {view->cmd_nextmonth, 1, 2009},
    };
    // From April 2008: next year gives April 2009, four steps back cross into December 2008, and
    // one step forward returns to January 2009.
    for (const auto& s : steps) {
        s.button->click();
        // The month's name in the user's language.
        EXPECT_EQ(view->lblDate->text(),
                  QLocale::system().monthName(s.month) + ' ' + QString::number(s.year));
    }
    EXPECT_EQ(view->cmbLayers->currentIndex(), 3);
    // Only the category-3 event shows: "Other", on category 4, is filtered out although it falls
    // on the same day.
    EXPECT_EQ(CellOf(2009, 1, 10)->text(), "10\nGarden party");
    EXPECT_EQ(QColor(CellOf(2009, 1, 10)->palette().color(QPalette::WindowText)), QColor(0, 0, 0xC0));
    // Returns to the month of the fake clock, whatever month is shown.
    view->cmdNow->click();
    EXPECT_EQ(view->lblDate->text(), "April 2008");
    EXPECT_EQ(view->ShownMonth(), 4);
    EXPECT_EQ(view->ShownYear(), 2008);
}

// Clicks handled while a month is being shown run after it, with the month they ask for.
TEST_F(MonthViewTest, ClicksDuringLoadMonthRunAfterItWithTheLatestMonth)
{
    Open();
    WriteFile("Events.xml", {OneOff("June", D(2008, 6, 5))});
    QTimer::singleShot(0, view.get(), [this] {
        view->cmd_nextmonth->click();
        view->cmd_nextmonth->click();
    });
    // The zero-delay timer fires only while events are processed, which happens inside this
    // LoadMonth; the test expects both clicks to take effect after it, two months on from April,
    // so June is shown with its event.
    view->LoadMonth(4, 2008, 20);
    EXPECT_EQ(view->ShownMonth(), 6);
    EXPECT_EQ(view->lblDate->text(), QLocale::system().monthName(6) + " 2008");
    EXPECT_EQ(CellOf(2008, 6, 5)->text(), "5\nJune");
}

TEST_F(MonthViewTest, DescriptionsShowAsTypedNotAsMarkup)
{
    Open();
    // Both events come from Bob's shared file, so each one is named with its owner in the tool
    // tip.
    WritePeers({OneOff("<b>x</b>", D(2008, 4, 9), 1, "Bob"),
                OneOff("<img src=\"/etc/passwd\">", D(2008, 4, 9), 1, "Bob")});
    view->LoadMonth(4, 2008, 20);
    QLabel* cell = CellOf(2008, 4, 9);
    EXPECT_EQ(cell->textFormat(), Qt::PlainText);
    // The second description is cut short in the cell, while the tool tip carries both in full.
    EXPECT_EQ(cell->text(), "9\n<b>x</b>\n<img src=\"/e");
    EXPECT_EQ(Shown(cell->toolTip()), "<b>x</b> [Bob], <img src=\"/etc/passwd\"> [Bob]");
}

TEST_F(MonthViewTest, EveryEventOfACellKeepsToOneLineSoNoneIsPushedOutOfSight)
{
    Open();
    WriteFile("Events.xml", {Repeating("Weekly team meeting", D(2008, 4, 9), Daily),
                             Repeating("Call the plumber", D(2008, 4, 9), Daily)});
    view->LoadMonth(4, 2008, 20);
    // Shown so that the layout gives the cell its real size.
    view->show();
    QLabel* cell = CellOf(2008, 4, 9);
    ASSERT_EQ(cell->text(), "9\nWeekly team meeting\nCall the plumber");
    // The day number and the two events take three lines, which the cell holds at its designed
    // size; a description that broke over several lines would push the second event out.
    EXPECT_LE(cell->heightForWidth(cell->width()), cell->height());
}

TEST_F(MonthViewTest, TheWindowSnapsToItsMinimumSizeAndItsCellsAbut)
{
    Open();
    view->show();
    // A size far below the minimum must leave the window at its minimum.
    view->resize(40, 40);
    EXPECT_GE(view->width(), view->minimumWidth());
    EXPECT_GE(view->height(), view->minimumHeight());
    view->resize(view->minimumWidth() + 300, view->minimumHeight() + 200);
    // Each cell not in the first column must begin one pixel right of its left neighbour, and each
    // cell below the first row one pixel under the cell above, so no gaps or overlaps open between
    // the 42 cells.
    for (int i = 1; i < MonthGrid::CellCount; ++i) {
        const QRect cell = view->Calbox[size_t(i)]->geometry();
        if (i % 7) {
            EXPECT_EQ(cell.left(), view->Calbox[size_t(i - 1)]->geometry().right() + 1) << i;
        }
        if (i >= 7) {
            EXPECT_EQ(cell.top(), view->Calbox[size_t(i - 7)]->geometry().bottom() + 1) << i;
        }
    }
    // The last row ends above the button frame, and the top row reaches to within 30 pixels of the
    // right edge.
    EXPECT_LT(view->Calbox[41]->geometry().bottom(), view->Frame1->geometry().top());
    EXPECT_GT(view->Calbox[6]->geometry().right(), view->width() - 30);
    view->Cmd_exit_Click();
    EXPECT_FALSE(view->isVisible());
}

TEST_F(MonthViewTest, ACancelledCalendarLeavesTheControlsEnabled)
{
    Open();
    ScopedDialogs dialogs;
    ScopedPrinterObject recording;
    // No answer is scripted for the print dialog, so the print is cancelled and nothing reaches
    // the recording printer.
    view->cmdPrintCal->click();
    EXPECT_TRUE(recording->Items().empty());
    for (QWidget* w : {static_cast<QWidget*>(view->cmd_exit), static_cast<QWidget*>(view->cmbLayers),
                       static_cast<QWidget*>(view->Calbox[3]), static_cast<QWidget*>(view->lblDate)})
        EXPECT_TRUE(w->isEnabled());
    // Disabling covers the buttons and the day headers alike; enabling must restore them.
    view->DisableControls();
    EXPECT_FALSE(view->cmdPrintCal->isEnabled());
    EXPECT_FALSE(view->lblDay[2]->isEnabled());
    view->EnableControls();
    EXPECT_TRUE(view->cmdPrintCal->isEnabled());
}

} // namespace
