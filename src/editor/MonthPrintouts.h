#pragma once
#include "events/clsDbXml.h"
#include "runtime/OleDate.h"

#include <QString>
#include <functional>
#include <vector>

class AppContext;
class PrinterObject;
class QWidget;
class cSharedDateSubs;

// The month view's outputs of one month, taken from the program's local store as it is in
// memory, each event on its stored due date only: the printed event list, the printed calendar
// and the text list "ZovTempFile.txt" opened with the program for text files.
class MonthPrintouts
{
public:
    explicit MonthPrintouts(AppContext& context);
    MonthPrintouts(AppContext& context, const cSharedDateSubs& dates);

    // The commands: printer choice, busy pointer, printing, and the message when the printer
    // fails. A cancelled choice ends a printout silently. The calendar calls enableControls
    // when it ends, before any message.
    void cmd_print(QWidget* owner, int month, int year, const QString& title) const;
    void cmdPrintCal(QWidget* owner, int month, int year, const std::function<void()>& enableControls) const;
    void cmdViewEvents(int month, int year) const;

    // The drawing alone, on the given printer object, for the month that begins on `first`.
    void PrintEventList(PrinterObject& printer, OleDate first, const QString& title) const;
    void PrintCalendar(PrinterObject& printer, OleDate first) const;
    // The text of the text list, lines ended by CR LF, none after the last.
    QString TextList(OleDate first) const;
    // Where the text list is written.
    QString TextListFile() const;

    // The live events of the local store for each day of the month (index 0: the first), in
    // store order.
    std::vector<std::vector<clsDbXml::EventPtr>> EventsByDay(OleDate first) const;

private:
    struct CalendarRow;
    void printCalendarHeader(PrinterObject& printer, OleDate first, double C) const;
    void printCalendarRow(PrinterObject& printer, OleDate first, const CalendarRow& row, double C,
                          double& r) const;
    void endCalendarPage(PrinterObject& printer, double C, double bottom) const;

    AppContext& ctx_;
    const cSharedDateSubs& dates_;
};
