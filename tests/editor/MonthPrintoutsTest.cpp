/*
 * Tests the month view's three printouts: the event list and the calendar as drawn into a
 * recording printer object, and the text list written to a file and handed to the shell. It also
 * covers what happens when the printer is not ready, and prints real PDFs that are read back. The
 * fixture starts the view, makes its high-resolution printer current, and holds scoped dialog,
 * prompter, shell and printer-object recorders. Tests store events through Local and queue an
 * accepted print answer before using the cmd entry points. They then check the recorder's text and
 * line items, whose coordinates are in twips.
 */
#include "editor/MonthPrintouts.h"
#include "MonthViewFixture.h"
#include "platform/RecordingPrinterObject.h"
#include "platform/RecordingPrompter.h"
#include "platform/RecordingShell.h"
#include "platform/ScriptedDialogService.h"
#include "runtime/Cp1252.h"
#include "ui_services/cSharedPrinter.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <vector>

using namespace monthview;
using Kind = RecordingPrinterObject::Kind;

namespace {

// One drawn text with its position and font. The size and bold defaults let expected tables leave
// them out.
struct Placed
{
    QString text;
    double x, y;
    double size = 0;
    bool bold = false;
};

// A drawn line's two end points. The defaulted equality lets whole vectors of rules be compared in
// one EXPECT_EQ.
struct Rule
{
    double x1, y1, x2, y2;
    bool operator==(const Rule&) const = default;
};

class MonthPrintoutsTest : public MonthViewTestBase
{
protected:
    // Makes this fixture's QPrinter the current printer, so the print commands have a device
    // behind the dialog answer.
    MonthPrintoutsTest()
    {
        Start();
        SetCurrentPrinter(&printer);
    }
    // Clears both the printer-object instance and the current printer, so no pointer to this
    // fixture's printer member outlives the test.
    ~MonthPrintoutsTest() override
    {
        PrinterObject::SetInstance(nullptr);
        SetCurrentPrinter(nullptr);
    }

    // The program-wide local store, as the month view's outputs read it.
    void Local(std::initializer_list<clsDbXml::EventPtr> events)
    {
        // Events are stored in the order given. Because this is a helper, a failed store ends only
        // the helper, skipping the remaining events, and fails the test.
        for (const auto& e : events)
            ASSERT_TRUE(ctx.LocalEvents->StoreRecord(e));
    }

    // Queues one accepted answer that writes to chosen.pdf in the test folder. The next print
    // request made by the printouts consumes it.
    void AcceptPrintDialog()
    {
        DialogService::PrintAnswer answer;
        answer.outcome = DialogService::Outcome::Accepted;
        answer.printer.outputFileName = folder.file("chosen.pdf");
        dialogs->QueuePrint(answer);
    }

    RecordingPrinterObject& Recorder() { return recording.Recorder(); }
    // Keeps only Text items, in drawing order, so an index in the result follows the order the
    // printout drew them.
    std::vector<Placed> Texts() const
    {
        std::vector<Placed> out;
        for (const auto& item : recording_->Items())
            if (item.kind == Kind::Text)
                out.push_back({item.text, item.x, item.y, item.fontSize, item.bold});
        return out;
    }
    std::vector<Rule> Rules() const
    {
        std::vector<Rule> out;
        for (const auto& item : recording_->Items())
            if (item.kind == Kind::Line)
                out.push_back({item.x, item.y, item.x2, item.y2});
        return out;
    }
    // Returns the first exact match only. For example, in the calendar "1" finds the day number
    // drawn first.
    std::optional<Placed> Find(const QString& text) const
    {
        for (const Placed& p : Texts())
            if (p.text == text)
                return p;
        return std::nullopt;
    }
    // Writes the pending log actions to log.txt in the test folder, then returns that file's
    // bytes.
    QByteArray LogText()
    {
        log.WriteActionsToLog();
        return folder.read("log.txt");
    }

    ScopedDialogs dialogs;
    ScopedPrompter prompts;
    ScopedShell shell;
    QPrinter printer{QPrinter::HighResolution};
    ScopedPrinterObject recording;
    // Declared after recording, so recording is already constructed when this pointer is taken.
    const RecordingPrinterObject* recording_ = &recording.Recorder();
    MonthPrintouts printouts{ctx, dates};
};

using MonthEventListTest = MonthPrintoutsTest;
using MonthCalendarTest = MonthPrintoutsTest;
using MonthTextListTest = MonthPrintoutsTest;
using MonthPrintFailureTest = MonthPrintoutsTest;

TEST_F(MonthEventListTest, DaysStep260TwipsAndTheirEvents290WithARuleBelowEachDay)
{
    auto deleted = OneOff("Deleted", D(2008, 4, 2));
    Local({OneOff("First", D(2008, 4, 2), 7), Repeating("Second daily", D(2008, 4, 2), Daily), deleted,
           OneOff("May", D(2008, 5, 2))});
    // Deleted is set only after the event was stored. None of the expected texts below is
    // "Deleted".
    deleted->Deleted = true;
    AcceptPrintDialog();
    printouts.cmd_print(nullptr, 4, 2008, "April 2008");

    EXPECT_EQ(dialogs->RequestsOf<DialogService::PrintRequest>().back().title, "MonthView");
    EXPECT_EQ(Recorder().EndedDocuments(), 1);
    const std::vector<Placed> texts = Texts();
    // The title, thirty day numbers and two events. The deleted event and the May event are not
    // printed, and the daily event appears only on its start day.
    ASSERT_EQ(texts.size(), 1u + 30u + 2u);
    EXPECT_EQ(texts[0].text, "April 2008");
    EXPECT_EQ(texts[0].x, 4500);
    EXPECT_EQ(texts[0].y, 150);
    // Worked steps: day 1 sits at y 500 and has no events, so day 2 is at 500 + 260 = 760. Its
    // events start 30 lower at 790, then 1080. Day 3 is at 790 + 2 × 290 = 1340, and day 4 at 1340
    // + 260 = 1600.
    const Placed expected[] = {{"1", 100, 500, 12},    {"2", 100, 760, 12},
                               {"First", 600, 790, 8}, {"Second daily", 600, 1080, 8},
                               {"3", 100, 1340, 12},   {"4", 100, 1600, 12}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].text.toStdString());
        EXPECT_EQ(texts[i + 1].text, expected[i].text);
        EXPECT_EQ(texts[i + 1].x, expected[i].x);
        EXPECT_EQ(texts[i + 1].y, expected[i].y);
        EXPECT_EQ(texts[i + 1].size, expected[i].size);
    }
    // One rule per day: 260 below a day without events, 290 per event below a day with some.
    const std::vector<Rule> rules = Rules();
    ASSERT_EQ(rules.size(), 30u);
    // Each rule lies at the next day's y, across from x 100 to 10600. Day 30's rule is at 1340 +
    // 28 × 260 = 8620, after the 28 event-free steps from day 3.
    EXPECT_EQ(rules[0], (Rule{100, 760, 10600, 760}));
    EXPECT_EQ(rules[1], (Rule{100, 1340, 10600, 1340}));
    EXPECT_EQ(rules[29], (Rule{100, 1340 + 28 * 260, 10600, 1340 + 28 * 260}));
    for (const auto& item : Recorder().Items())
        if (item.kind == Kind::Line) {
            EXPECT_EQ(item.drawWidth, 3);
        }
}

TEST_F(MonthEventListTest, ALongMonthGoesOnOverFurtherPagesWithoutSplittingADay)
{
    // Ninety events, three on each day, plus two more on day 30, are more than one page holds.
    for (int day = 1; day <= 30; ++day)
        for (int k = 0; k < 3; ++k)
            Local({OneOff(QString("Day %1 event %2").arg(day).arg(k), D(2008, 4, day))});
    // Several lines: the next event moves down by the further lines.
    Local({OneOff("Two\r\nlines", D(2008, 4, 30)), OneOff("After two lines", D(2008, 4, 30))});
    printouts.PrintEventList(Recorder(), D(2008, 4, 1), "April 2008");

    const auto& items = Recorder().Items();
    int pages = 0;
    for (const auto& item : items) {
        pages = std::max(pages, item.page);
        if (item.kind == Kind::Text || item.kind == Kind::Line) {
            // No text or rule may start below the printable height of its page.
            EXPECT_LE(item.y, Recorder().ScaleHeight()) << item.text.toStdString();
        }
    }
    EXPECT_GE(pages, 2);
    // Each day's number, events and rule share one page.
    for (int day = 1; day <= 30; ++day) {
        int page = 0;
        for (const auto& item : items)
            if (item.kind == Kind::Text &&
                (item.text == QString::number(day) || item.text.startsWith(QString("Day %1 ").arg(day)))) {
                if (page == 0)
                    page = item.page;
                EXPECT_EQ(item.page, page) << day;
            }
    }
    const auto two = Find("Two");
    const auto after = Find("After two lines");
    ASSERT_TRUE(two && after);
    // The two-line description adds 160 for its second line on top of the usual 290 event step.
    EXPECT_EQ(after->y - two->y, 290 + 160);
    // A later page starts at the top.
    const auto firstOnPage2 = std::find_if(items.begin(), items.end(), [](const auto& item) {
        return item.page == 2 && item.kind == Kind::Text;
    });
    ASSERT_NE(firstOnPage2, items.end());
    // The first text on page 2 is at 150, the same height as the title on page 1.
    EXPECT_EQ(firstOnPage2->y, 150);
}

TEST_F(MonthCalendarTest, SevenColumnsUnderTheHeaderWithDayNumbersCutDescriptionsAndRules)
{
    Local({OneOff("Thirty characters of text ok!!", D(2008, 4, 1)), OneOff("Fits", D(2008, 4, 1)),
           Repeating("Daily once", D(2008, 4, 8), Daily)});
    AcceptPrintDialog();
    bool enabled = false;
    printouts.cmdPrintCal(nullptr, 4, 2008, [&] { enabled = true; });

    EXPECT_TRUE(enabled);
    EXPECT_EQ(dialogs->RequestsOf<DialogService::PrintRequest>().back().title, "Calendar");
    EXPECT_EQ(Recorder().EndedDocuments(), 1);
    // The printable width less 1600 of margins, split into seven columns: 10640 / 7 = 1520.
    // Columns begin at 600, 2120, 3640 and so on.
    const double C = (12240 - 1600) / 7.0;
    ASSERT_EQ(C, 1520);
    // The expected header uses 15 April 2008 as the print date.
    const auto header = Find("Calendar for April 2008  Printed " + dates.FormatDate(D(2008, 4, 15)));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->y, 240);
    EXPECT_EQ(header->size, 12);
    const char* names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i) {
        const auto name = Find(names[i]);
        ASSERT_TRUE(name) << names[i];
        // Each weekday name is 50 in from its column's left edge.
        EXPECT_EQ(name->x, i * C + 650);
        EXPECT_EQ(name->y, 1050);
        EXPECT_EQ(name->size, 8);
    }
    // 1 April 2008 was a Tuesday: column 3 of the first row.
    const auto one = Find("1");
    ASSERT_TRUE(one);
    // Column index 2 starts at 2 × 1520 + 600 = 3640. The first row's day numbers are 125 below
    // the header rule at 1250.
    EXPECT_EQ(one->x, 2 * C + 600);
    EXPECT_EQ(one->y, 1375);
    EXPECT_TRUE(one->bold);
    EXPECT_EQ(one->size, 8);
    // Six-point text is 60 twips a character: 25 of the 30 fit the column.
    const auto cut = Find("Thirty characters of text");
    ASSERT_TRUE(cut);
    // Descriptions are 10 in from the column edge. The first one is 160 below the day number, and
    // each further one is 120 lower.
    EXPECT_EQ(cut->x, 2 * C + 610);
    EXPECT_EQ(cut->y, 1375 + 160);
    EXPECT_EQ(cut->size, 6);
    EXPECT_FALSE(cut->bold);
    ASSERT_TRUE(Find("Fits"));
    EXPECT_EQ(Find("Fits")->y, 1375 + 160 + 120);
    // Repeating events once, on their due date: Tuesday 8 April, second row.
    ASSERT_TRUE(Find("Daily once"));
    // The second row's day numbers are at 2525, 25 below the first row's rule at 2500.
    EXPECT_EQ(Find("Daily once")->y, 2525 + 160);
    EXPECT_EQ(Find("Daily once")->x, 2 * C + 610);

    // Header rules, one rule below each week row, the closing rule below the last (partial) row,
    // and eight verticals down to it.
    const std::vector<Rule> rules = Rules();
    // April 2008 needs five week rows: 1–5, 6–12, 13–19, 20–26 and 27–30. Rows after the first are
    // 1150 apart.
    const std::vector<Rule> expected = {
        {600, 1000, 11240, 1000}, {600, 1250, 11240, 1250}, {600, 2500, 11240, 2500},
        {600, 3650, 11240, 3650}, {600, 4800, 11240, 4800}, {600, 5950, 11240, 5950},
        {600, 7100, 11240, 7100}, {600, 1000, 600, 7100},   {2120, 1000, 2120, 7100},
        {3640, 1000, 3640, 7100}, {5160, 1000, 5160, 7100}, {6680, 1000, 6680, 7100},
        {8200, 1000, 8200, 7100}, {9720, 1000, 9720, 7100}, {11240, 1000, 11240, 7100},
    };
    EXPECT_EQ(rules, expected);
}

TEST_F(MonthCalendarTest, FirstAndLastWeekRowsAndTheLogLines)
{
    const struct
    {
        int month, year;
        double firstDayX;
        double secondDayY;
        // firstDayX and secondDayY give where day 1 and day 2 are drawn. In March 2008, day 2
        // opens the second row.
        std::vector<double> rows; // the rules below the week rows, the closing rule last
    } cases[] = {
        // March 2008 began on a Saturday: its first row holds day 1 only.
        {3, 2008, 6 * 1520 + 600, 2525, {2500, 3650, 4800, 5950, 7100, 8250}},
        // February 2009 began on a Sunday and ended on a Saturday: the grid ends with an empty row.
        {2, 2009, 600, 1375, {2500, 3650, 4800, 5950, 7100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month);
        // Clears the items so that Find and Rules see only this case's drawing.
        Recorder().Clear();
        printouts.PrintCalendar(Recorder(), D(c.year, c.month, 1));
        EXPECT_EQ(Find("1")->x, c.firstDayX);
        EXPECT_EQ(Find("2")->y, c.secondDayY);
        std::vector<double> rows;
        for (const Rule& r : Rules())
            if (r.y1 == r.y2 && r.y1 > 1250)
                rows.push_back(r.y1);
        EXPECT_EQ(rows, c.rows);
        // The last rule drawn is a vertical, and it ends at the closing rule.
        EXPECT_EQ(Rules().back().y2, c.rows.back());
    }
    printouts.PrintCalendar(Recorder(), D(2008, 12, 1));
    const QByteArray logText = LogText();
    // The print loop's logged CurrentDate is the day after December's last day, 1 January 2009.
    for (const QString& line :
         {QString("Printing calendar"),
          "From " + dates.FormatDate(D(2008, 12, 1)) + " to " + dates.FormatDate(D(2008, 12, 31)),
          QString("Printed Header"), QString("Starting print loop"),
          "CurrentDate: " + dates.FormatDate(D(2009, 1, 1)), QString("Finished printing calendar")})
        EXPECT_TRUE(logText.contains(line.toLatin1())) << line.toStdString();
}

// A week row is as tall as its most crowded day; rows that do not fit start a new page under the
// repeated header.
TEST_F(MonthCalendarTest, CrowdedRowsGrowAndGoOnToNewPages)
{
    // Twelve events each on Tuesday 8, Monday 14 and Wednesday 23 April, then 150 events on
    // Tuesday 29 April. Those 150 cannot fit on one page.
    for (int k = 0; k < 12; ++k)
        Local({OneOff(QString("Tuesday %1").arg(k), D(2008, 4, 8)),
               OneOff(QString("Monday %1").arg(k), D(2008, 4, 14)),
               OneOff(QString("Late %1").arg(k), D(2008, 4, 23))});
    for (int k = 0; k < 150; ++k)
        Local({OneOff(QString("Huge %1").arg(k), D(2008, 4, 29))});
    printouts.PrintCalendar(Recorder(), D(2008, 4, 1));

    const auto& items = Recorder().Items();
    const double pageEnd = Recorder().ScaleHeight();
    // Nothing passes the end of a page, and no text lies under a row's rule.
    std::map<int, std::vector<double>> rowRules;
    for (const auto& item : items) {
        // Horizontal lines below the header rule at 1250 are the week rows' rules, collected per
        // page.
        if (item.kind == Kind::Line && item.y == item.y2 && item.y > 1250)
            rowRules[item.page].push_back(item.y);
        if (item.kind == Kind::Text || item.kind == Kind::Line) {
            EXPECT_LE(std::max(item.y, item.y2), pageEnd);
        }
    }
    for (const auto& item : items)
        if (item.kind == Kind::Text && item.y > 1250) {
            for (double rule : rowRules[item.page])
                EXPECT_FALSE(item.y < rule && item.y + item.fontSize * 20 > rule) << item.text.toStdString();
        }
    int pages = 0;
    for (const auto& item : items)
        pages = std::max(pages, item.page);
    EXPECT_GE(pages, 3);
    // Every page has the header and the weekday names; every event is printed once.
    for (int page = 1; page <= pages; ++page) {
        int headers = 0;
        for (const auto& item : items)
            headers += item.page == page && (item.text.startsWith("Calendar for") || item.text == "Sunday");
        EXPECT_EQ(headers, 2) << page;
    }
    int huge = 0;
    for (const auto& item : items)
        huge += item.text.startsWith("Huge ");
    // Counts texts starting with "Huge " over all pages. The 150 events are split across pages and
    // none is drawn twice.
    EXPECT_EQ(huge, 150);
    // The second row grew for Monday's twelve lines: its rule lies below Monday's last line.
    const auto lastMonday = Find("Monday 11");
    ASSERT_TRUE(lastMonday);
    // Index 2 is the third row rule on page 1, below the week of 13 April that holds Monday 14. It
    // lies 120 below that day's last line, plus 350.
    EXPECT_EQ(rowRules[1][2], lastMonday->y + 120 + 350);
}

TEST_F(MonthTextListTest, TheListMatchesItsFileByteForByte)
{
    Local({OneOff("Dentist", D(2008, 4, 2)), OneOff("Pay rent", D(2008, 4, 2)),
           Repeating("Water the plants", D(2008, 4, 2), Daily),
           OneOff(QString("Call Ann\r\nabout the caf") + QChar(0xE9), D(2008, 4, 5)),
           OneOff("Other month", D(2008, 5, 2))});
    // Writes ZovTempFile.txt into the test folder and asks the shell to open it.
    printouts.cmdViewEvents(4, 2008);

    QFile fixture(QStringLiteral(ZOV_EDITOR_TEST_DATA "/ZovTempFile.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // The expected bytes include the CRLF inside the description and its accented character.
    EXPECT_EQ(folder.read("ZovTempFile.txt"), fixture.readAll());
    ASSERT_EQ(shell->Calls().size(), 1u);
    EXPECT_EQ(shell->Calls()[0].target, folder.file("ZovTempFile.txt"));
}

// Without a program for text files the user learns where the list is; with one nothing is said.
TEST_F(MonthTextListTest, WithoutAnOpenerTheUserIsToldWhereTheListWasWritten)
{
    Local({OneOff("Dentist", D(2008, 4, 2))});
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens);
        prompts->Clear();
        // Tells the recording shell whether the next open succeeds.
        shell->QueueResult(opens);
        printouts.cmdViewEvents(4, 2008);
        EXPECT_TRUE(folder.read("ZovTempFile.txt").contains("Dentist"));
        if (opens) {
            EXPECT_TRUE(prompts->Messages().empty());
            continue;
        }
        const QString message = "The event list was written to " + folder.file("ZovTempFile.txt") +
                                ", but no program to open it could be started.";
        ASSERT_EQ(prompts->Messages().size(), 1u);
        EXPECT_EQ(prompts->Messages()[0].prompt, message);
        // The same message is also written to the log.
        EXPECT_TRUE(LogText().contains(message.toLatin1()));
    }
}

TEST_F(MonthTextListTest, AMonthWithoutEventsListsEveryDayEndingAtItsTab)
{
    const QString text = printouts.TextList(D(2009, 2, 1));
    const QStringList lines = text.split("\r\n");
    // The title plus 28 days. Because the text has no trailing CRLF, the split leaves no empty
    // last element.
    ASSERT_EQ(lines.size(), 29);
    EXPECT_EQ(lines[0], "Events for February 2009");
    // A day without events still ends with its tab.
    EXPECT_EQ(lines[1], "Sun 1\t");
    EXPECT_EQ(lines[28], "Sat 28\t");
    EXPECT_FALSE(text.endsWith("\r\n"));
}

TEST_F(MonthPrintFailureTest, APrinterThatIsNotReadyIsNamedAndACancelSaysNothing)
{
    for (int number : {PrinterObject::PrinterError, PrinterObject::PrinterNotSetUp}) {
        SCOPED_TRACE(number);
        Recorder().SetDeviceName("Office Laser");
        // The next document the recorder starts fails with this error number. The message must
        // name the device.
        Recorder().FailNextDocument(number);
        AcceptPrintDialog();
        printouts.cmd_print(nullptr, 4, 2008, "April 2008");
        ASSERT_FALSE(prompts->Messages().empty());
        EXPECT_EQ(prompts->Messages().back().prompt, "Unable to print. Office Laser not ready");
    }
    // The next printout starts a document of its own and ends it.
    AcceptPrintDialog();
    printouts.cmd_print(nullptr, 4, 2008, "April 2008");
    // The recorder is not cleared before this, so the count also covers the two failed attempts,
    // which ended no document.
    EXPECT_EQ(Recorder().EndedDocuments(), 1);

    // From here no print answer is queued. Both commands then draw nothing and show no message,
    // but the calendar still calls its enable callback.
    const size_t messages = prompts->Messages().size();
    Recorder().Clear();
    bool enabled = false;
    printouts.cmd_print(nullptr, 4, 2008, "April 2008");
    printouts.cmdPrintCal(nullptr, 4, 2008, [&] { enabled = true; });
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(Recorder().Items().empty());
    EXPECT_EQ(prompts->Messages().size(), messages);
}

// The real printer path: a month with many events printed to a PDF file and read back.
TEST_F(MonthPrintoutsTest, AMonthWithManyEventsPrintsEveryDescriptionToAPdfOverSeveralPages)
{
    // Without a printer-object instance, printing goes through the real QPrinter to the chosen PDF
    // file.
    PrinterObject::SetInstance(nullptr);
    QStringList descriptions;
    // Six hundred descriptions, twenty on each April day, enough to fill several pages in both
    // printouts.
    for (int day = 1; day <= 30; ++day)
        for (int k = 0; k < 20; ++k) {
            descriptions << QString("Ev%1x%2").arg(day).arg(k);
            Local({OneOff(descriptions.back(), D(2008, 4, day))});
        }
    auto readBack = [&](const QString& pdf) {
        QProcess run;
        // Runs pdftotext from a fixed path and waits up to 30 seconds. Its text output goes to
        // standard output because of the "-" argument.
        run.start("/usr/bin/pdftotext", {pdf, "-"});
        EXPECT_TRUE(run.waitForFinished(30000));
        return QString::fromUtf8(run.readAllStandardOutput());
    };
    const struct
    {
        const char* file;
        std::function<void()> print;
    } outputs[] = {
        {"list.pdf", [&] { printouts.cmd_print(nullptr, 4, 2008, "April 2008"); }},
        {"calendar.pdf", [&] { printouts.cmdPrintCal(nullptr, 4, 2008, {}); }},
    };
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.file);
        DialogService::PrintAnswer answer;
        answer.outcome = DialogService::Outcome::Accepted;
        answer.printer.outputFileName = folder.file(output.file);
        dialogs->QueuePrint(answer);
        output.print();
        EXPECT_TRUE(prompts->Messages().empty());
        const QString text = readBack(folder.file(output.file));
        for (const QString& d : descriptions)
            EXPECT_TRUE(text.contains(d)) << d.toStdString();
        // pdftotext separates pages with form feeds. At least two of them mean at least three
        // pages, or two followed by a closing form feed.
        EXPECT_GE(text.count(QChar('\f')), 2) << "pages";
    }
}

} // namespace
