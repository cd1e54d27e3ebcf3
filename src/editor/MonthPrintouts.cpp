#include "MonthPrintouts.h"

#include "events/AppContext.h"
#include "events/clsEvent.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSubs.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "platform/PrinterObject.h"
#include "platform/Prompter.h"
#include "runtime/Clock.h"
#include "runtime/RuntimeError.h"
#include "ui_services/cSharedPrinter.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The event list, in twips: the title's place, the first day's top, the top of a later page, the
// height of a day without events and the step from one event of a day to the next.
constexpr double kTitleLeft = 4500;
constexpr double kTitleTop = 150;
constexpr double kListTop = 500;
constexpr double kLaterPageTop = 150;
constexpr double kDayStep = 260;
constexpr double kFirstEventDrop = 30;
constexpr double kRuleRight = 10600;

// The calendar, in twips: the grid's left edge and its margin on the right of the page, the
// header's rules and weekday names, the first row's top, and a week row from rule to rule.
constexpr double kGridLeft = 600;
constexpr double kGridRightMargin = 1000;
constexpr double kHeaderRule = 1000;
constexpr double kWeekdayTop = 1050;
constexpr double kWeekdayRule = 1250;
constexpr double kFirstRowTop = 1350;
constexpr double kRowHeight = 1200;
constexpr double kRuleAboveNextRow = 50;
constexpr double kDayNumberDrop = 25;
// Room kept below the lowest event line of a crowded row.
constexpr double kRoomBelowEvents = 400;

int lineCount(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return int(text.split(lineBreak).size());
}

// The longest start of the description that fits the column, in the printer's current font.
QString cutToWidth(const PrinterObject& printer, QString text, double width)
{
    while (!text.isEmpty() && printer.TextWidth(text) > width)
        text.chop(1);
    return text;
}

// The height of a day in the event list: 260 twips without events, 290 for each event, and one
// line of an event more for each further line of a description, which pushes the events below down.
double listBlockHeight(const std::vector<clsDbXml::EventPtr>& events, double eventLine)
{
    double height = events.empty() ? kDayStep : (kDayStep + kFirstEventDrop) * double(events.size());
    for (const auto& e : events)
        height += eventLine * (lineCount(e->Desc()) - 1);
    return height;
}

OleDate lastDayOf(OleDate first)
{
    return OleDate::DateSerial(first.Year(), first.Month() + 1, 0);
}

} // namespace

// One week row of the calendar, laid out before it is printed so that a row that would pass the
// page's end can start a new page: each cell's texts in order, placed below the row's top.
struct MonthPrintouts::CalendarRow
{
    struct Item
    {
        double x = 0;
        double dy = 0;
        double height = 0;
        QString text;
        double size = 0;
        bool bold = false;
        bool printed = false;
    };
    std::vector<Item> items;
    // The lowest line any cell of the row reached, below the row's top.
    double lowest = kDayNumberDrop;

    double Height() const { return std::max(kRowHeight, lowest + kRoomBelowEvents); }
};

MonthPrintouts::MonthPrintouts(AppContext& context) : MonthPrintouts(context, DateSubs()) {}

MonthPrintouts::MonthPrintouts(AppContext& context, const cSharedDateSubs& dates)
    : ctx_(context), dates_(dates)
{
}

std::vector<std::vector<clsDbXml::EventPtr>> MonthPrintouts::EventsByDay(OleDate first) const
{
    const long firstDay = first.DayNumber();
    const long days = lastDayOf(first).DayNumber() - firstDay + 1;
    std::vector<std::vector<clsDbXml::EventPtr>> byDay(static_cast<size_t>(days));
    if (!ctx_.LocalEvents)
        throw RuntimeError(rterr::ObjectNotSet);
    for (const auto& e : ctx_.LocalEvents->AllEvents) {
        const long offset = e->DueDate().DayNumber() - firstDay;
        if (!e->Deleted && offset >= 0 && offset < days)
            byDay[size_t(offset)].push_back(e);
    }
    return byDay;
}

// ---- the event list

void MonthPrintouts::cmd_print(QWidget* owner, int month, int year, const QString& title) const
{
    PrintWithChoice(owner, QStringLiteral("MonthView"), [&](PrinterObject& printer) {
        PrintEventList(printer, OleDate::DateSerial(year, month, 1), title);
    });
}

void MonthPrintouts::PrintEventList(PrinterObject& printer, OleDate first, const QString& title) const
{
    const auto byDay = EventsByDay(first);
    const double pageEnd = printer.ScaleHeight();
    printer.setDrawWidth(3);
    printer.setCurrentX(kTitleLeft);
    printer.setCurrentY(kTitleTop);
    printer.Print(title);
    printer.setFontSize(12);

    double v = kListTop;
    double pageTop = kListTop;
    auto newPage = [&] {
        printer.NewPage();
        v = pageTop = kLaterPageTop;
    };
    printer.setFontSize(8);
    const double eventLine = printer.TextHeight(QStringLiteral("0"));
    printer.setFontSize(12);
    for (size_t day = 0; day < byDay.size(); ++day) {
        const auto& events = byDay[day];
        // A day's block stays on one page when it fits on one.
        if (v + listBlockHeight(events, eventLine) > pageEnd && v > pageTop)
            newPage();

        printer.setCurrentX(100);
        printer.setCurrentY(v);
        printer.Print(QString::number(day + 1), PrinterObject::LineEnd::None);
        double below = 0;
        for (size_t k = 0; k < events.size(); ++k) {
            printer.setFontSize(8);
            v += kFirstEventDrop + (k > 0 ? kDayStep : 0) + below;
            const QString& desc = events[k]->Desc();
            below = eventLine * (lineCount(desc) - 1);
            if (v + printer.TextHeight(desc) > pageEnd && v > pageTop)
                newPage();
            printer.setCurrentX(600);
            printer.setCurrentY(v);
            printer.Print(desc);
            printer.setFontSize(12);
        }
        printer.Print();
        v += kDayStep + below;
        if (v > pageEnd)
            newPage();
        printer.Line(100, v, kRuleRight, v);
    }
    printer.EndDoc();
}

// ---- the calendar

void MonthPrintouts::cmdPrintCal(QWidget* owner, int month, int year,
                                 const std::function<void()>& enableControls) const
{
    PrintWithChoice(
        owner, QStringLiteral("Calendar"),
        [&](PrinterObject& printer) { PrintCalendar(printer, OleDate::DateSerial(year, month, 1)); },
        enableControls);
}

void MonthPrintouts::PrintCalendar(PrinterObject& printer, OleDate first) const
{
    const OleDate last = lastDayOf(first);
    Log().LogEvent(QStringLiteral("Printing calendar"));
    Log().LogEvent(QStringLiteral("From ") + dates_.FormatDate(first) + QStringLiteral(" to ") +
                   dates_.FormatDate(last));
    const auto byDay = EventsByDay(first);
    const double C = (printer.Width() - 1600) / 7;
    printCalendarHeader(printer, first, C);
    Log().LogEvent(QStringLiteral("Printed Header"));

    // The fonts of a cell: the day number in 8-point bold, its events in 6-point.
    printer.setFontSize(8);
    printer.setFontBold(true);
    const double dayLine = printer.TextHeight(QStringLiteral("0"));

    double r = kFirstRowTop;
    int col = first.WeekdaySunday1();
    CalendarRow row;
    Log().LogEvent(QStringLiteral("Starting print loop"));
    for (size_t day = 0; day < byDay.size(); ++day) {
        const double left = (col - 1) * C;
        // Printing a row changes the font; descriptions are cut in the events' font.
        printer.setFontBold(false);
        printer.setFontSize(6);
        row.items.push_back({left + kGridLeft, kDayNumberDrop, dayLine, QString::number(day + 1), 8, true});
        double y = kDayNumberDrop + dayLine;
        for (const auto& e : byDay[day]) {
            const QString text = cutToWidth(printer, e->Desc(), C);
            const double height = printer.TextHeight(text);
            row.items.push_back({left + kGridLeft + 10, y, height, text, 6, false});
            y += height;
            row.lowest = std::max(row.lowest, y);
        }
        if (++col == 8) {
            col = 1;
            printCalendarRow(printer, first, row, C, r);
            row = CalendarRow();
        }
        Log().LogEvent(QStringLiteral("CurrentDate: ") + dates_.FormatDate(first.AddDays(long(day) + 1)));
    }
    // The last row closes the grid; a month that ended its last row on a Saturday gets the empty
    // row the grid always ended with, when it fits on the page.
    if (!row.items.empty() || r + kRowHeight - kRuleAboveNextRow <= printer.ScaleHeight())
        printCalendarRow(printer, first, row, C, r);
    endCalendarPage(printer, C, r);
    printer.EndDoc();
    Log().LogEvent(QStringLiteral("Finished printing calendar"));
}

void MonthPrintouts::printCalendarHeader(PrinterObject& printer, OleDate first, double C) const
{
    const QLocale& locale = dates_.locale();
    const double right = printer.Width() - kGridRightMargin;
    printer.setFontBold(false);
    printer.setFontSize(12);
    printer.Print();
    printer.Print(QStringLiteral("Calendar for ") + locale.monthName(first.Month(), QLocale::LongFormat) +
                  QLatin1Char(' ') + QString::number(first.Year()) + QStringLiteral("  Printed ") +
                  dates_.FormatDate(Clock::Today()));
    printer.Print();
    printer.Line(kGridLeft, kHeaderRule, right, kHeaderRule);
    printer.setCurrentY(kWeekdayTop);
    printer.setFontSize(8);
    for (int i = 1; i <= 7; ++i) {
        printer.setCurrentX((i - 1) * C + 650);
        // Day 1 is Sunday, which the locale counts as day 7.
        printer.Print(locale.dayName(i == 1 ? 7 : i - 1, QLocale::LongFormat), PrinterObject::LineEnd::None);
    }
    printer.Line(kGridLeft, kWeekdayRule, right, kWeekdayRule);
}

// Prints one week row at r and moves r to the rule below it. A row that does not fit below the
// rows already on the page starts a new page; a row taller than a whole page goes on over as
// many pages as its lines need.
void MonthPrintouts::printCalendarRow(PrinterObject& printer, OleDate first, const CalendarRow& row, double C,
                                      double& r) const
{
    const double pageEnd = printer.ScaleHeight();
    const double right = printer.Width() - kGridRightMargin;
    const double ruleAt = row.Height() - kRuleAboveNextRow;
    auto newPage = [&](double bottom) {
        endCalendarPage(printer, C, bottom);
        printer.NewPage();
        printCalendarHeader(printer, first, C);
        r = kFirstRowTop;
    };
    if (r + ruleAt > pageEnd && r > kFirstRowTop)
        newPage(r);

    std::vector<CalendarRow::Item> items = row.items;
    double sliceStart = 0;
    for (;;) {
        double next = -1;
        for (auto& item : items) {
            if (item.printed)
                continue;
            const double y = r + item.dy - sliceStart;
            // The first line on a fresh page prints even when it alone is taller than the page.
            const bool firstOnPage = r == kFirstRowTop && item.dy - sliceStart <= kDayNumberDrop;
            if (y + item.height > pageEnd && !firstOnPage) {
                next = next < 0 ? item.dy : std::min(next, item.dy);
                continue;
            }
            printer.setFontSize(item.size);
            printer.setFontBold(item.bold);
            printer.setCurrentX(item.x);
            printer.setCurrentY(y);
            printer.Print(item.text);
            item.printed = true;
        }
        printer.setFontBold(false);
        if (next < 0)
            break;
        printer.Line(kGridLeft, pageEnd, right, pageEnd);
        newPage(pageEnd);
        sliceStart = next - kDayNumberDrop;
    }
    const double ruleY = std::min(r + ruleAt - sliceStart, pageEnd);
    printer.Line(kGridLeft, ruleY, right, ruleY);
    r = ruleY;
}

void MonthPrintouts::endCalendarPage(PrinterObject& printer, double C, double bottom) const
{
    for (int i = 1; i <= 8; ++i)
        printer.Line((i - 1) * C + kGridLeft, kHeaderRule, (i - 1) * C + kGridLeft, bottom);
}

// ---- the text list

QString MonthPrintouts::TextList(OleDate first) const
{
    const auto byDay = EventsByDay(first);
    const QLocale& locale = dates_.locale();
    QStringList lines;
    lines << QStringLiteral("Events for ") + dates_.FormatPattern(first, QStringLiteral("MMMM YYYY"));
    for (size_t day = 0; day < byDay.size(); ++day) {
        const OleDate date = first.AddDays(long(day));
        QString line = locale.dayName(date.WeekdayMonday1(), QLocale::ShortFormat) + QLatin1Char(' ') +
                       QString::number(day + 1) + QLatin1Char('\t');
        const auto& events = byDay[day];
        if (!events.empty())
            line += events.front()->Desc();
        lines << line;
        for (size_t k = 1; k < events.size(); ++k)
            lines << QStringLiteral("      \t") + events[k]->Desc();
    }
    return lines.join(QStringLiteral("\r\n"));
}

QString MonthPrintouts::TextListFile() const
{
    return Files().AddSlashIfMissing(ctx_.ProgramFolder) + QStringLiteral("ZovTempFile.txt");
}

void MonthPrintouts::cmdViewEvents(int month, int year) const
{
    cSHAREDSubs subs;
    subs.BusyMouse();
    bool written = false;
    bool opened = false;
    try {
        const QString text = TextList(OleDate::DateSerial(year, month, 1));
        // The one atomic writer: an earlier list is replaced whole or not at all.
        written = Files().WriteTextFile(TextListFile(), text);
        opened = Files().RunFile(TextListFile(), QString()) > 32;
    } catch (const std::exception&) {
        // The list is a view only; a failure ends it without a word, as it always did.
    }
    subs.NormalMouse();
    // Without a program for text files nothing would show at all: the list is there to open by hand.
    if (written && !opened) {
        const QString message = QStringLiteral("The event list was written to ") + TextListFile() +
                                QStringLiteral(", but no program to open it could be started.");
        Log().LogEvent(message);
        Prompter::Instance().MsgBox(message);
    }
}
