#pragma once
#include "runtime/Collection.h"

#include <QDateTime>
#include <QStringList>
#include <memory>

class clsEvent;

// When the start-up takes the older "Events.dat" over into "Events.xml".
namespace RecordFileTakeOver {

// What the start-up knows of the local event file and of the record file beside it.
struct Facts
{
    bool datExists = false;
    bool xmlExists = false;
    long xmlEvents = 0;      // the events the event file was loaded with
    bool xmlDamaged = false; // the event file was found cut short
    QDateTime datModified;
    QDateTime xmlModified;
};

// Due when the event file is missing, or when it holds no events and the record file is newer: a
// program started once before the converted files were copied in left an empty file behind. An
// older record file never replaces an event file, so it cannot bring back events the user deleted.
bool Due(const Facts& facts);

// The descriptions of the repeating events taken over whose rule gives no date from `today` (a
// day number) on: they would keep their old date and never remind the user.
QStringList NeverDue(const Collection<std::shared_ptr<clsEvent>>& events, long today);
// What the user is told once the events are taken over, naming those that never fall due.
QString DoneMessage(const QStringList& neverDue);

} // namespace RecordFileTakeOver
