#pragma once
#include <QByteArray>
#include <QByteArrayView>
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

// The program's own property beside the RRULE and the alarms, read back by the import of its own
// export: the event's dates, repeat and alarm fields as they are, which iCalendar holds only
// approximately (a day the month lacks, an anchor, an alarm time of its own), as "Name=value"
// pairs joined by ';' (dates as yyyymmdd, times of day as hhmm, fields at 0 left out).
inline constexpr char kOwnFields[] = "X-ZOV2-FIELDS";
QByteArray OwnFieldsOf(const clsEvent& e);
// Sets on `e` the fields a value of kOwnFields gives; false, with `e` unchanged, when it is no
// such value or holds one the program cannot.
bool TakeOwnFields(QByteArrayView value, clsEvent& e);

} // namespace ICalendarExport
