/*
 * Tests MonthGrid, which fills a month's cells with day numbers, event lines, tooltips and colours
 * for a month and category, reading the local events file and the other users' shared files or the
 * local store that already holds the file. It also tests how MonthGrid steps between months and
 * lays out its window. Each test sets up files through the fixture's Start, WriteFile and
 * WritePeers, then calls LoadMonth(month, year, category) and inspects Boxes(). FillCells adds a
 * given list of events to cells that LoadMonth has already numbered. Comparisons go through
 * CellIndex, which maps a date to its cell from the month's first day.
 */
#include "editor/MonthGrid.h"
#include "MonthViewFixture.h"
#include "events/clsLayers.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace monthview;

namespace {

// Adds helpers that read cells as lines and days, and that compare whole sets of cells between two
// readings.
class MonthGridTest : public MonthViewTestBase
{
protected:
    // The event lines of a cell, without its day number.
    QStringList Lines(int cell) const
    {
        // A caption holds the day number, then one line for each event, each ending in CR
        // ("22\r...\r"). The first piece is the day number and the last is the empty text after
        // the final CR, so both are removed.
        QStringList lines = grid.Boxes()[size_t(cell)].Caption.split(QChar(13));
        lines.removeFirst();
        lines.removeLast();
        return lines;
    }
    // The days of the shown month whose cells hold a line that starts with the text.
    std::vector<int> DaysWith(const QString& text, OleDate first) const
    {
        std::vector<int> days;
        // The days are walked from 1 to the month's length and mapped to cells through CellIndex.
        // The check is a prefix match, and the loop breaks at the first match, so a day counts
        // once however many lines match.
        const int count = first.ToQDate().daysInMonth();
        for (int day = 1; day <= count; ++day)
            for (const QString& line : Lines(MonthGrid::CellIndex(first, first.AddDays(day - 1))))
                if (line.startsWith(text)) {
                    days.push_back(day);
                    break;
                }
        return days;
    }

    // The cells of each month in each category, in turn.
    template <size_t M, size_t C>
    std::vector<MonthGrid::Cells> Shown(const std::pair<int, int> (&months)[M], const int (&categories)[C])
    {
        // Loads every month in each category, month by month, and copies Boxes() after each load,
        // so two readings of the same months can be compared cell by cell.
        std::vector<MonthGrid::Cells> out;
        for (const auto& [month, year] : months)
            for (const int category : categories) {
                grid.LoadMonth(month, year, category);
                out.push_back(grid.Boxes());
            }
        return out;
    }
    static void ExpectSameCells(const std::vector<MonthGrid::Cells>& shown,
                                const std::vector<MonthGrid::Cells>& expected)
    {
        // The size check runs first so that the loops never index past a shorter result.
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t m = 0; m < expected.size(); ++m)
            for (size_t i = 0; i < size_t(MonthGrid::CellCount); ++i) {
                SCOPED_TRACE(QString("month %1, cell %2").arg(m).arg(i).toStdString());
                EXPECT_EQ(shown[m][i].Caption, expected[m][i].Caption);
                EXPECT_EQ(shown[m][i].ToolTip, expected[m][i].ToolTip);
                EXPECT_EQ(shown[m][i].ForeColor, expected[m][i].ForeColor);
                EXPECT_EQ(shown[m][i].BackColor, expected[m][i].BackColor);
            }
    }

    // One grid per test; each LoadMonth refills it from whatever the files and stores hold at that
    // moment.
    MonthGrid grid{ctx, dates};
};

TEST_F(MonthGridTest, DayNumbersFillTheCellsFromTheFirstDaysWeekday)
{
    Start();
    // A month starts in the cell of its first day's weekday counted from Sunday, and the numbers
    // run on from there. For example, March 2008 begins on a Saturday, so it starts in cell 6 and
    // its 31 days end in cell 36. The remaining cells get an empty caption, and the numbered ones
    // get the number followed by CR.
    const struct
    {
        int month, year;
        int firstCell, lastCell;
    } cases[] = {
        {6, 2008, 0, 29},  // begins on a Sunday
        {3, 2008, 6, 36},  // 31 days from a Saturday
        {2, 2009, 0, 27},  // 28 days from a Sunday
        {11, 2008, 6, 35}, // 30 days from a Saturday
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month);
        grid.LoadMonth(c.month, c.year, 20);
        for (int i = 0; i < MonthGrid::CellCount; ++i) {
            const auto& cell = grid.Boxes()[size_t(i)];
            const bool holdsDay = i >= c.firstCell && i <= c.lastCell;
            EXPECT_EQ(cell.Caption, holdsDay ? QString::number(i - c.firstCell + 1) + QChar(13) : QString())
                << i;
            EXPECT_TRUE(cell.ToolTip.isEmpty());
        }
    }
    // The captions and the shown month are those of the last load, November 2008, in category 20,
    // whose caption is "All Categories".
    EXPECT_EQ(grid.DateCaption(), "November 2008");
    EXPECT_EQ(grid.WindowCaption(), "Zov Monthly View (All Categories)");
    EXPECT_EQ(grid.ShownMonth, 11);
    EXPECT_EQ(grid.ShownYear, 2008);
}

TEST_F(MonthGridTest, CategoryFilterTakesOwnAndOtherUsersEventsAndSharedOnesForCategoryZero)
{
    Start("Owner,Alice\r\nLayer3,Garden\r\n");
    WriteFile("Events.xml", {OneOff("Mine 3", D(2008, 4, 2), 3), OneOff("Mine 0", D(2008, 4, 2), 0), [] {
                                 auto e = OneOff("Mine shared 5", D(2008, 4, 2), 5);
                                 e->SharedEvent = true;
                                 return e;
                             }()});
    WritePeers({OneOff("Bob 3", D(2008, 4, 2), 3, "Bob"), OneOff("Bob 0", D(2008, 4, 2), 0, "Bob")}, {[] {
                   auto e = OneOff("Carol shared 7", D(2008, 4, 2), 7, "Carol");
                   e->SharedEvent = true;
                   return e;
               }()});
    // Category 0 takes the events of layer 0 and every event marked SharedEvent, whatever its
    // layer. Category 3 takes its name from the Layer3 setting, and the other categories are
    // called "Layer N". The one-offs' longer descriptions come out cut to 12 characters, as "Mine
    // shared " and "Carol shared" show.
    const struct
    {
        int category;
        QStringList lines;
        const char* caption;
    } cases[] = {
        {20, {"Mine 3", "Mine 0", "Mine shared ", "Bob 3", "Bob 0", "Carol shared"}, "All Categories"},
        {0, {"Mine 0", "Mine shared ", "Bob 0", "Carol shared"}, "Shared"},
        {3, {"Mine 3", "Bob 3"}, "Garden"},
        {5, {"Mine shared "}, "Layer 5"},
        {9, {}, "Layer 9"},
    };
    const int cell = MonthGrid::CellIndex(D(2008, 4, 1), D(2008, 4, 2));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        grid.LoadMonth(4, 2008, c.category);
        EXPECT_EQ(Lines(cell), c.lines);
        EXPECT_EQ(grid.WindowCaption(), QStringLiteral("Zov Monthly View (") + c.caption + ")");
    }
}

TEST_F(MonthGridTest, AnotherUsersEventSharedWithOthersOnlyIsNotShown)
{
    Start();
    // Another user's event shared with named users shows only when the owner is among them.
    // "alice" in lower case still matches the owner Alice.
    auto forCarol = OneOff("For Carol", D(2008, 4, 9), 1, "Bob");
    forCarol->ShareWithSpecific = true;
    forCarol->setShareNames("Carol\r\n");
    auto forAlice = OneOff("For Alice", D(2008, 4, 9), 1, "Bob");
    forAlice->ShareWithSpecific = true;
    forAlice->setShareNames("Carol\r\nalice\r\n");
    WritePeers({forCarol, forAlice});
    grid.LoadMonth(4, 2008, 20);
    EXPECT_EQ(Lines(MonthGrid::CellIndex(D(2008, 4, 1), D(2008, 4, 9))), QStringList{"For Alice"});
}

TEST_F(MonthGridTest, RepeatingEventsShowFromTheirDueDateOnAndOneOffsInTheirMonthOnly)
{
    Start();
    // Repeating events appear from their due date on in every later month. One-offs appear only in
    // their own month and year, so "Next year" shows in April 2009 and not in April 2008.
    WriteFile("Events.xml", {Repeating("Daily", D(2008, 4, 10), Daily), OneOff("Once", D(2008, 4, 20)),
                             Repeating("Later", D(2008, 6, 3), Daily), OneOff("Next year", D(2009, 4, 20))});
    auto days = [](int from, int to) {
        std::vector<int> out;
        for (int d = from; d <= to; ++d)
            out.push_back(d);
        return out;
    };
    const struct
    {
        int month, year;
        std::vector<int> daily, once, later, nextYear;
    } cases[] = {
        {3, 2008, {}, {}, {}, {}},
        {4, 2008, days(10, 30), {20}, {}, {}},
        {5, 2008, days(1, 31), {}, {}, {}},
        {6, 2008, days(1, 30), {}, days(3, 30), {}},
        {4, 2009, days(1, 30), {}, days(1, 30), {20}},
        {2, 2012, days(1, 29), {}, days(1, 29), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month * 10000 + c.year);
        grid.LoadMonth(c.month, c.year, 20);
        const OleDate first = D(c.year, c.month, 1);
        EXPECT_EQ(DaysWith("Daily", first), c.daily);
        EXPECT_EQ(DaysWith("Once", first), c.once);
        EXPECT_EQ(DaysWith("Later", first), c.later);
        EXPECT_EQ(DaysWith("Next year", first), c.nextYear);
    }
}

// The stored due date lies before, at or inside the shown month; the cells come out as the walk
// from occurrence to occurrence would fill them, however far ahead the month lies.
TEST_F(MonthGridTest, ExpansionMatchesTheWalkFromOccurrenceToOccurrence)
{
    Start();
    // The same rules run from due dates before, inside and after April 2008 and into months years
    // ahead, including a 31st and a last Friday, where the month's length matters.
    const std::pair<const char*, std::function<void(clsEvent&)>> rules[] = {
        {"every day", Daily},
        {"every 3 days", [](clsEvent& e) { EveryDays(e, 3); }},
        {"every 2 weeks",
         [](clsEvent& e) {
             e.setRecurrenceType(rtEveryXWeeks);
             e.setPeriod(2);
         }},
        {"Mon and Thu",
         [](clsEvent& e) {
             e.setRecurrenceType(rtDayOfWeek);
             e.setWeekDays(int16_t(4 | 32));
         }},
        {"the 31st of every month",
         [](clsEvent& e) {
             e.setRecurrenceType(rtMonthly);
             e.setDayOfMonth(31);
             e.setMonthNumber(13);
         }},
        {"30 June every year",
         [](clsEvent& e) {
             e.setRecurrenceType(rtMonthly);
             e.setDayOfMonth(30);
             e.setMonthNumber(6);
         }},
        {"every 2 months from a 31st",
         [](clsEvent& e) {
             e.setRecurrenceType(rtEveryXMonths);
             e.setPeriod(2);
         }},
        {"last Friday",
         [](clsEvent& e) {
             e.setRecurrenceType(rtDayXOfMonth);
             e.setDaynumber(5);
             e.setDayOfWeek(6);
         }},
        {"second Tuesday of June",
         [](clsEvent& e) {
             e.setRecurrenceType(rtDayXOfMonth);
             e.setDaynumber(2);
             e.setDayOfWeek(3);
             e.setMonthNumber(6);
         }},
    };
    // Each due date lies before, at or inside at least one of the months shown below.
    const OleDate dues[] = {D(2008, 1, 31), D(2008, 4, 15), D(2008, 6, 20)};
    const std::pair<int, int> months[] = {{4, 2008}, {6, 2008}, {2, 2009}, {6, 2013}};
    for (const auto& [name, rule] : rules)
        for (const OleDate due : dues)
            for (const auto& [month, year] : months) {
                SCOPED_TRACE(QString("%1 from %2 in %3/%4")
                                 .arg(name, due.ToQDate().toString(Qt::ISODate))
                                 .arg(month)
                                 .arg(year)
                                 .toStdString());
                const OleDate first = D(year, month, 1);
                const OleDate end = first.AddDays(first.ToQDate().daysInMonth());
                // The walk: one occurrence after the other, from the due date on.
                auto walked = Repeating("x", due, rule);
                std::vector<int> expected;
                // The walk moves the event on by CalcNextAfterDate from the day after its due date
                // until it reaches the month. The step cap stops a rule that never advances from
                // looping for ever.
                for (int steps = 0; walked->DueDate() < first && steps < 10000; ++steps)
                    walked->CalcNextAfterDate(walked->DueDate().AddDays(1));
                // Collects every occurrence that falls inside the month, in order.
                while (walked->DueDate() >= first && walked->DueDate() < end) {
                    expected.push_back(walked->DueDate().Day());
                    walked->CalcNextAfterDate(walked->DueDate().AddDays(1));
                }

                // The files are empty here, so LoadMonth leaves only the day numbers. FillCells
                // then gets a fresh copy of the event, because the walk has moved the copy it
                // used.
                grid.LoadMonth(month, year, 20); // the month's day numbers, without events
                grid.FillCells(first, 20, {Repeating("x", due, rule)});
                EXPECT_EQ(DaysWith("x", first), expected);
            }
}

TEST_F(MonthGridTest, ARuleThatGivesNoFurtherDateShowsTheEventOnce)
{
    Start();
    // With no weekday ticked and an unknown type 9, the rule gives no next date, so each event
    // shows once, on its own due date in April.
    auto noWeekday = Repeating("No weekday", D(2008, 4, 7), [](clsEvent& e) {
        e.setRecurrenceType(rtDayOfWeek);
        e.setWeekDays(0);
    });
    auto unknownRule = Repeating("Unknown rule", D(2008, 4, 8), [](clsEvent& e) { e.setRecurrenceType(9); });
    // A period of 0 from a March due date never reaches April, so nothing shows in April.
    auto noPeriodBefore = Repeating("No period", D(2008, 3, 8), [](clsEvent& e) { EveryDays(e, 0); });
    WriteFile("Events.xml", {noWeekday, unknownRule, noPeriodBefore});
    grid.LoadMonth(4, 2008, 20);
    const OleDate first = D(2008, 4, 1);
    EXPECT_EQ(DaysWith("No weekday", first), std::vector<int>{7});
    EXPECT_EQ(DaysWith("Unknown rule", first), std::vector<int>{8});
    EXPECT_TRUE(DaysWith("No period", first).empty());
}

TEST_F(MonthGridTest, LinesAreCutWhileToolTipsHoldWholeDescriptionsWithTheirOwners)
{
    // The same 30-character text is used for a repeating event and a one-off; their lines are cut
    // to 22 and 12 characters, while the tooltip keeps the whole text.
    const QString thirty = "Thirty characters of text ok!!";
    ASSERT_EQ(thirty.size(), 30);
    // Tooltip entries are "description [owner]" joined by ", ". Without Networked, the owner's
    // repeating event has no owner tag and the one-off has one. With Networked,True both carry it.
    // The peer's "<b>x</b>" stays as literal text in the line and in the tooltip.
    const struct
    {
        const char* settings;
        const char* toolTip;
    } cases[] = {
        {"Owner,Alice\r\n",
         "Thirty characters of text ok!!, Thirty characters of text ok!! [Alice], <b>x</b> [Bob]"},
        {"Owner,Alice\r\nNetworked,True\r\n",
         "Thirty characters of text ok!! [Alice], Thirty characters of text ok!! [Alice], <b>x</b> [Bob]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Start(c.settings);
        WriteFile("Events.xml", {Repeating(thirty, D(2008, 4, 22), Daily), OneOff(thirty, D(2008, 4, 22))});
        WritePeers({OneOff("<b>x</b>", D(2008, 4, 22), 1, "Bob")});
        grid.LoadMonth(4, 2008, 20);
        const int cell = MonthGrid::CellIndex(D(2008, 4, 1), D(2008, 4, 22));
        EXPECT_EQ(grid.Boxes()[size_t(cell)].Caption,
                  QString("22\rThirty characters of t\rThirty chara\r<b>x</b>\r"));
        EXPECT_EQ(grid.Boxes()[size_t(cell)].ToolTip, c.toolTip);
    }
}

TEST_F(MonthGridTest, ACellHoldsTheLinesAndToolTipEntriesItCanShowAndCountsTheRest)
{
    Start();
    const OleDate first = D(2008, 4, 1);
    const int cell = MonthGrid::CellIndex(first, D(2008, 4, 22));
    // Lines stop at CaptionLineLimit and tooltip entries at ToolTipEntryLimit; the rest are
    // counted in a closing "… and N more". For example, with 1000 events the last entry is E99 and
    // 900 more are counted.
    const struct
    {
        int events;
        const char* toolTipEnd;
    } cases[] = {
        {MonthGrid::CaptionLineLimit, "E63 [Alice]"},
        {MonthGrid::ToolTipEntryLimit, "E99 [Alice]"},
        {MonthGrid::ToolTipEntryLimit + 1, "E99 [Alice], \u2026 and 1 more"},
        {1000, "E99 [Alice], \u2026 and 900 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        std::vector<clsDbXml::EventPtr> events;
        for (int i = 0; i < c.events; ++i)
            events.push_back(OneOff(QStringLiteral("E%1").arg(i), D(2008, 4, 22)));
        grid.LoadMonth(4, 2008, 20);
        grid.FillCells(first, 20, events);
        const QStringList lines = Lines(cell);
        ASSERT_EQ(lines.size(), std::min(c.events, MonthGrid::CaptionLineLimit));
        // The last line kept is E(n-1), so the cell keeps the first events in the order given.
        EXPECT_EQ(lines.back(), QStringLiteral("E%1").arg(lines.size() - 1));
        const QString& toolTip = grid.Boxes()[size_t(cell)].ToolTip;
        EXPECT_TRUE(toolTip.startsWith("E0 [Alice], E1 [Alice], ")) << toolTip.left(40).toStdString();
        EXPECT_TRUE(toolTip.endsWith(QString(c.toolTipEnd))) << toolTip.right(40).toStdString();
        EXPECT_EQ(toolTip.count(QStringLiteral(" [Alice]")),
                  std::min(c.events, MonthGrid::ToolTipEntryLimit));
    }
}

TEST_F(MonthGridTest, ACellTakesTheColourOfTheEventAddedLastAndTodaysCellIsHighlighted)
{
    Start();
    // On the 22nd the daily event comes after the first one-off and keeps the window text colour.
    // On the 23rd the later one-off comes last and gives the one-off colour. The 24th holds only
    // the daily event.
    WriteFile("Events.xml",
              {OneOff("One-off first", D(2008, 4, 22)), Repeating("Then daily", D(2008, 4, 22), Daily),
               OneOff("One-off last", D(2008, 4, 23))});
    grid.LoadMonth(4, 2008, 20);
    const OleDate first = D(2008, 4, 1);
    const auto& cells = grid.Boxes();
    EXPECT_EQ(cells[size_t(MonthGrid::CellIndex(first, D(2008, 4, 22)))].ForeColor,
              MonthGrid::WindowTextColor);
    EXPECT_EQ(cells[size_t(MonthGrid::CellIndex(first, D(2008, 4, 23)))].ForeColor,
              MonthGrid::OneOffTextColor);
    EXPECT_EQ(cells[size_t(MonthGrid::CellIndex(first, D(2008, 4, 24)))].ForeColor,
              MonthGrid::WindowTextColor);
    // Only the cell of the fixture's today, 15 April 2008, has the highlight background.
    for (int i = 0; i < MonthGrid::CellCount; ++i)
        EXPECT_EQ(cells[size_t(i)].BackColor, i == MonthGrid::CellIndex(first, D(2008, 4, 15))
                                                  ? MonthGrid::TodayBackColor
                                                  : MonthGrid::WindowBackColor);

    // May holds no today, so no cell is highlighted.
    grid.Navigate(MonthGrid::Step::NextMonth);
    grid.LoadMonth(grid.ShownMonth, grid.ShownYear, 20);
    for (const auto& cell : grid.Boxes())
        EXPECT_EQ(cell.BackColor, MonthGrid::WindowBackColor);
}

TEST_F(MonthGridTest, NavigationStepsAcrossTheYearsEnd)
{
    using Step = MonthGrid::Step;
    // Months wrap across the year in both directions; Now returns to the fixture's today, April
    // 2008, from any month.
    const struct
    {
        int month, year;
        Step step;
        int toMonth, toYear;
    } cases[] = {
        {12, 2008, Step::NextMonth, 1, 2009}, {1, 2009, Step::PrevMonth, 12, 2008},
        {6, 2008, Step::NextMonth, 7, 2008},  {6, 2008, Step::PrevMonth, 5, 2008},
        {6, 2008, Step::NextYear, 6, 2009},   {1, 2008, Step::PrevYear, 1, 2007},
        {9, 2031, Step::Now, 4, 2008},
    };
    for (const auto& c : cases) {
        grid.ShownMonth = int16_t(c.month);
        grid.ShownYear = int16_t(c.year);
        grid.Navigate(c.step);
        EXPECT_EQ(grid.ShownMonth, c.toMonth) << c.month << "/" << c.year;
        EXPECT_EQ(grid.ShownYear, c.toYear) << c.month << "/" << c.year;
    }
}

TEST_F(MonthGridTest, ReadingAMonthChangesNoFileAndNotTheProgramsStores)
{
    Start();
    WriteFile("Events.xml", {Repeating("Daily", D(2008, 1, 10), Daily), OneOff("Once", D(2008, 4, 20))});
    WritePeers({Repeating("Bob daily", D(2008, 1, 10), Daily, 1, "Bob")});
    ctx.LocalEvents->LoadDB(folder.file("Events.xml"));
    // Snapshots of every file's bytes and of the events file's time, so that any write during the
    // readings would show.
    std::map<QString, QByteArray> before;
    for (const char* name : {"Events.xml", "Shared_Bob.xml", "Shared_Carol.xml", "ZovShared.ini", "Zov.ini"})
        before[name] = folder.read(name);
    const QDateTime changed = QFileInfo(folder.file("Events.xml")).lastModified();

    // Twelve months years after the due dates make each repeating event move far ahead while the
    // cells are filled.
    for (int month = 1; month <= 12; ++month)
        grid.LoadMonth(month, 2013, 0);

    for (const auto& [name, bytes] : before)
        EXPECT_EQ(folder.read(name), bytes) << name.toStdString();
    EXPECT_EQ(QFileInfo(folder.file("Events.xml")).lastModified(), changed);
    // Item(1) is the first event written. Its due date is unmoved, so expanding a month does not
    // advance the store's events. The shared store stays empty, because the month reads the peers'
    // files without loading them into it.
    EXPECT_EQ(ctx.LocalEvents->AllEvents.Item(1)->DueDate(), D(2008, 1, 10));
    EXPECT_EQ(ctx.SharedEvents->RecordCount(), 0);
}

// Where the local store holds the events file, the month comes from the store's events as they
// are in memory: every rule, a leap day, the months on either side of it and across a year's end,
// the user's own shared events and the other users' come out as the file's reading gives them,
// and the store's events keep their dates.
TEST_F(MonthGridTest, TheLocalStoreThatHoldsTheFileShowsTheFilesMonthWithoutReadingItAgain)
{
    Start("Owner,Alice\r\nNetworked,-1 \r\n");
    // Builds a setter for every rule field at once, so each event below states its whole rule in
    // one call.
    auto rule = [](int kind, int period, int weekDays, int dayOfMonth, int monthNumber, int daynumber,
                   int dayOfWeek) {
        return [=](clsEvent& e) {
            e.setRecurrenceType(kind);
            e.setPeriod(int16_t(period));
            e.setWeekDays(int16_t(weekDays));
            e.setDayOfMonth(int16_t(dayOfMonth));
            e.setMonthNumber(int16_t(monthNumber));
            e.setDaynumber(int16_t(daynumber));
            e.setDayOfWeek(int16_t(dayOfWeek));
        };
    };
    auto shared = [](clsDbXml::EventPtr e) {
        e->SharedEvent = true;
        return e;
    };
    WriteFile("Events.xml",
              {Repeating("Daily", D(2008, 2, 27), Daily),
               Repeating("Tue Thu", D(2008, 1, 3), rule(rtDayOfWeek, 0, 4 | 16, 0, 0, 0, 0)),
               Repeating("The 31st", D(2007, 12, 31), rule(rtMonthly, 0, 0, 31, 13, 0, 0)),
               Repeating("29 Feb", D(2008, 2, 29), rule(rtMonthly, 0, 0, 29, 2, 0, 0), 0),
               Repeating("Two months", D(2007, 12, 31), rule(rtEveryXMonths, 2, 0, 0, 0, 0, 0)),
               Repeating("Three weeks", D(2008, 1, 30), rule(rtEveryXWeeks, 3, 0, 0, 0, 0, 0)),
               Repeating("Last Friday", D(2008, 1, 25), rule(rtDayXOfMonth, 0, 0, 0, 0, 5, 6)),
               Repeating("Every 4 days", D(2008, 2, 26), rule(rtEveryXDays, 4, 0, 0, 0, 0, 0)),
               Repeating("No weekday", D(2008, 2, 7), rule(rtDayOfWeek, 0, 0, 0, 0, 0, 0)),
               OneOff("Leap day", D(2008, 2, 29), 0, "Single"),
               shared(OneOff("Own shared", D(2008, 3, 1), 4)), OneOff("New year", D(2009, 1, 1), 2, "")});
    WritePeers({Repeating(
                   "Bob weekly", D(2008, 2, 5), [](clsEvent& e) { EveryDays(e, 7); }, 3, "Bob")},
               {OneOff("Carol's", D(2008, 2, 29), 1, "Carol")});
    const std::pair<int, int> months[] = {{1, 2008}, {2, 2008}, {3, 2008}, {12, 2008}, {1, 2009}, {2, 2012}};
    const int categories[] = {MonthGrid::AllCategories, 0, 3};
    auto shown = [&] { return Shown(months, categories); };
    // This first reading comes from the file, because the local store has not loaded it yet.
    const auto fromFile = shown();
    // Once the store holds the events file, LoadMonth uses the store; the file written next must
    // not be read.
    ctx.LocalEvents->LoadDB(ctx.LocalEventsFile);
    // Another program's file in its place: the month is the store's all the same.
    WriteFile("Events.xml", {OneOff("Not read", D(2008, 2, 29))});
    const auto fromStore = shown();
    ExpectSameCells(fromStore, fromFile);

    grid.LoadMonth(2, 2008, MonthGrid::AllCategories);
    const OleDate february = D(2008, 2, 1);
    EXPECT_EQ(DaysWith("Daily", february), std::vector<int>({27, 28, 29}));
    // A monthly rule searches from the clock's month on (April): none in February.
    EXPECT_TRUE(DaysWith("The 31st", february).empty());
    EXPECT_EQ(DaysWith("29 Feb", february), std::vector<int>{29});
    // The 31st of February carries into March, for good.
    EXPECT_TRUE(DaysWith("Two months", february).empty());
    // Three weeks from 30 January is 20 February; the next occurrence falls in March.
    EXPECT_EQ(DaysWith("Three weeks", february), std::vector<int>{20});
    // 29 February 2008 is a Friday and the last day of the month.
    EXPECT_EQ(DaysWith("Last Friday", february), std::vector<int>{29});
    // Every 4 days from 26 February, the next date is 1 March.
    EXPECT_EQ(DaysWith("Every 4 days", february), std::vector<int>{26});
    // A weekday rule with no day ticked shows only on its due date.
    EXPECT_EQ(DaysWith("No weekday", february), std::vector<int>{7});
    EXPECT_EQ(DaysWith("Leap day", february), std::vector<int>{29});
    EXPECT_EQ(DaysWith("Bob weekly", february), std::vector<int>({5, 12, 19, 26}));
    EXPECT_TRUE(DaysWith("Not read", february).empty());
    const auto& leapDay = grid.Boxes()[size_t(MonthGrid::CellIndex(february, D(2008, 2, 29)))];
    EXPECT_TRUE(leapDay.ToolTip.contains("Leap day [Alice]")) << leapDay.ToolTip.toStdString();
    EXPECT_TRUE(leapDay.ToolTip.contains("Carol's [Carol]")) << leapDay.ToolTip.toStdString();
    // The store's first event keeps its due and start dates after the months were shown.
    EXPECT_EQ(ctx.LocalEvents->AllEvents.Item(1)->DueDate(), D(2008, 2, 27));
    EXPECT_EQ(ctx.LocalEvents->AllEvents.Item(1)->StartDate(), D(2008, 2, 27));

    // What the store holds now shows, its soft deletions hidden, though no save wrote them yet.
    ctx.LocalEvents->AllEvents.Item(1)->setDesc("Daily, changed");
    // Item(10) is the tenth event written, "Leap day".
    ctx.LocalEvents->AllEvents.Item(10)->Deleted = true;
    grid.LoadMonth(2, 2008, MonthGrid::AllCategories);
    EXPECT_EQ(DaysWith("Daily, changed", february), std::vector<int>({27, 28, 29}));
    EXPECT_TRUE(DaysWith("Leap day", february).empty());
}

// A store large enough to be placed on several threads: full cells, their counts and colours, rules
// that give no date (walked on the window thread, which alone writes the trail) and events marked
// deleted come out as the file's reading, one event after the other, gives them.
TEST_F(MonthGridTest, ALargeStoreShowsWhatTheFilesReadingShows)
{
    Start();
    clsDbXml file(ctx);
    file.SetDBFilename(ctx.LocalEventsFile);
    // Every fifth event is a one-off. The rest take type i % 6, with periods 1 to 9, or 0 for
    // every 997th, and one weekday bit, or none for every 1009th, so some rules give no further
    // date. Every eleventh event is shared.
    for (int i = 0; i < 70000; ++i) {
        const QString desc = QStringLiteral("Event %1").arg(i);
        const OleDate due = D(2008, 1, 1).AddDays(i % 200);
        auto e = i % 5 == 0 ? OneOff(desc, due, i % 20)
                            : Repeating(
                                  desc, due,
                                  [i](clsEvent& e) {
                                      e.setRecurrenceType(i % 6);
                                      e.setPeriod(int16_t(i % 997 == 0 ? 0 : 1 + i % 9));
                                      e.setWeekDays(int16_t(i % 1009 == 0 ? 0 : 2 << (i % 7)));
                                      e.setDayOfMonth(int16_t(1 + i % 31));
                                      e.setMonthNumber(int16_t(i % 2 ? 13 : 1 + i % 12));
                                      e.setDaynumber(int16_t(1 + i % 5));
                                      e.setDayOfWeek(int16_t(1 + i % 7));
                                  },
                                  i % 20);
        e->SharedEvent = i % 11 == 0;
        // Six-digit, zero-padded IDs keep every event distinct within the file.
        e->IDCode = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        ASSERT_TRUE(file.StoreRecord(e));
    }
    ASSERT_TRUE(file.SaveDB());
    const std::pair<int, int> months[] = {{3, 2008}, {7, 2008}, {2, 2009}};
    const int categories[] = {MonthGrid::AllCategories, 0, 7};
    auto shown = [&] { return Shown(months, categories); };
    const auto fromFile = shown();
    ctx.LocalEvents->LoadDB(ctx.LocalEventsFile);
    // Marks every thousandth event from the third as deleted, in memory only.
    for (int i = 3; i <= 70000; i += 1000)
        ctx.LocalEvents->AllEvents.Item(i)->Deleted = true;
    // The file as the store now holds it: without the events marked deleted.
    ctx.LocalEvents->SetDBFilename(folder.file("Saved.xml"));
    ASSERT_TRUE(ctx.LocalEvents->SaveDB());
    // The store's file name is set back, so the store still stands for the events file when
    // fromStore is read.
    ctx.LocalEvents->SetDBFilename(ctx.LocalEventsFile);
    const auto fromStore = shown();
    // From here the month reads Saved.xml, which was written without the deleted events.
    ctx.LocalEventsFile = folder.file("Saved.xml");
    const auto fromSaved = shown();
    // Guards the comparison: cell 10 of the first month must lose at least one entry to the
    // deletions, or the equal cells would prove nothing.
    ASSERT_NE(fromSaved[0][10].ToolTip, fromFile[0][10].ToolTip) << "some events of the cell are deleted";
    ExpectSameCells(fromStore, fromSaved);
    // The first month's cell 10 in all categories is expected to overflow, so the counted "… and N
    // more" is compared too.
    EXPECT_TRUE(fromStore[0][10].ToolTip.contains(QString::fromUtf8("\u2026 and "))) << "a full cell";
}

TEST_F(MonthGridTest, EachMonthReadsTheFilesAsTheyAreNow)
{
    Start();
    WritePeers({OneOff("Before", D(2008, 4, 3), 1, "Bob")});
    grid.LoadMonth(4, 2008, 20);
    EXPECT_EQ(DaysWith("Before", D(2008, 4, 1)), std::vector<int>{3});
    // Rewriting Bob's file between loads replaces his events: the next LoadMonth shows only the
    // new one.
    WriteFile("Shared_Bob.xml", {OneOff("After", D(2008, 4, 4), 1, "Bob")});
    grid.LoadMonth(4, 2008, 20);
    EXPECT_TRUE(DaysWith("Before", D(2008, 4, 1)).empty());
    EXPECT_EQ(DaysWith("After", D(2008, 4, 1)), std::vector<int>{4});
}

TEST_F(MonthGridTest, TheLayoutSnapsToTheMinimumSizeAndLetsTheCellsAbut)
{
    const struct
    {
        double W, H;
        double snapW, snapH;
    } snaps[] = {{7000, 9000, 7788, 9000}, {9000, 6000, 9000, 7008}, {6000, 6000, 7788, 6000}};
    for (const auto& s : snaps) {
        const auto layout = MonthGrid::Arrange(s.W, s.H, 330, 60, false);
        EXPECT_FALSE(layout.arranged);
        EXPECT_EQ(layout.snapWidth, s.snapW);
        EXPECT_EQ(layout.snapHeight, s.snapH);
    }
    // With the fifth argument true nothing is arranged and no snap width is given.
    EXPECT_FALSE(MonthGrid::Arrange(100, 100, 330, 60, true).arranged);
    EXPECT_EQ(MonthGrid::Arrange(100, 100, 330, 60, true).snapWidth, 0);

    const auto layout = MonthGrid::Arrange(9000, 8000, 330, 60, false);
    ASSERT_TRUE(layout.arranged);
    // Cell width and height come from the space left once fixed margins and the other controls are
    // taken off. For example, (9000 - 220) / 7 is about 1254.29 and (8000 - 2084) / 6 is 986. The
    // cells abut from x 60 and y 600.
    const double C = (9000 - 120 - 100) / 7.0;
    const double R = (8000 - 375 - 255 - 924 - 330 - 200) / 6.0;
    // The frame and the date label are centred, less 60: (9000 - 6972) / 2 - 60 gives x 954, and
    // the frame's top is 8000 - 330 - 924 - 150, or 6596.
    EXPECT_EQ(layout.Frame1, QRectF((9000 - 6972) / 2.0 - 60, 8000 - 330 - 924 - 150, 6972, 924));
    EXPECT_EQ(layout.lblDate, QRectF((9000 - 2655) / 2.0 - 60, 0, 2655, 375));
    for (int i = 0; i < MonthGrid::CellCount; ++i) {
        EXPECT_DOUBLE_EQ(layout.Calbox[size_t(i)].left(), 60 + C * (i % 7)) << i;
        EXPECT_DOUBLE_EQ(layout.Calbox[size_t(i)].top(), 600 + R * (i / 7)) << i;
        EXPECT_DOUBLE_EQ(layout.Calbox[size_t(i)].width(), C);
        EXPECT_DOUBLE_EQ(layout.Calbox[size_t(i)].height(), R);
    }
    // Each weekday label is centred over its column, with its top at 360.
    EXPECT_DOUBLE_EQ(layout.lblDay[3].center().x(), layout.Calbox[3].center().x());
    EXPECT_EQ(layout.lblDay[3].top(), 360);
}

} // namespace
