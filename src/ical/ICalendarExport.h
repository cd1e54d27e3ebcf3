#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class clsEvent;
class clsLayers;

// Writes events as one iCalendar file, line for line as libical writes it: a VEVENT per event
// with its repetition as the RRULE that gives the same dates, its alarms and its category.
namespace ICalendarExport {

// The PRODID the export writes. It writes every warning an event has, so that an event of such a
// file without one has none.
inline constexpr char kProdId[] = "-//Brevant//Zov2//EN";

struct Result
{
    QByteArray Text;
    int Written = 0;
    // The descriptions of the events whose repetition could only be written approximately.
    QStringList Inexact;
};

// `categories` names the CATEGORIES; nullptr leaves them out.
Result Write(const std::vector<const clsEvent*>& events, const clsLayers* categories);

// The RRULE value for an event's rule ("" for a one-off event or a rule that gives no date), and
// whether it yields exactly the program's own dates.
struct Rule
{
    QByteArray Text;
    bool Exact = true;
};
Rule RuleOf(const clsEvent& e);

// The UID of an event: the same event of the same owner always gets the same one.
QByteArray UidOf(const clsEvent& e);

} // namespace ICalendarExport
