/*
 * Decides whether the start-up converts the older record file, collects the repeating events that
 * would never fall due afterwards, and builds the message shown once the conversion is done.
 */
#include "RecordFileTakeOver.h"

#include "events/clsEvent.h"
#include "foundation/RecurrenceRule.h"

namespace RecordFileTakeOver {

bool Due(const Facts& facts)
{
    if (!facts.datExists)
        return false;
    if (!facts.xmlExists)
        return true;
    // With both files present, only an empty, undamaged event file older than the record file
    // qualifies, and an unknown time on either side means no: 0 events and a later record file
    // give true, while 1 event gives false.
    return facts.xmlEvents == 0 && !facts.xmlDamaged && facts.datModified.isValid() &&
           facts.xmlModified.isValid() && facts.datModified > facts.xmlModified;
}

QStringList NeverDue(const Collection<std::shared_ptr<clsEvent>>& events, long today)
{
    QStringList descriptions;
    for (const auto& e : events)
        if (!e->Deleted && e->NeverDue(today))
            descriptions << e->Desc();
    return descriptions;
}

QString DoneMessage(const QStringList& neverDue)
{
    QString text =
        QStringLiteral("Your Zov2 database has been converted to the new XML format (events.xml)\r\n"
                       "If you are using Zov in networked mode, other users' shared events won't show up "
                       "until they also update to this new version.\r\n"
                       "IMPORTANT: If you see any errors in your event list, simply delete events.xml and "
                       "restart Zov to recreate it from your original events.dat file.");
    // The note on never-due events is added only when there are any.
    if (!neverDue.isEmpty())
        text += QStringLiteral("\r\n\r\n") + RecurrenceRule::NeverDueNote(neverDue);
    return text;
}

} // namespace RecordFileTakeOver
