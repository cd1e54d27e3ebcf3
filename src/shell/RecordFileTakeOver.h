#pragma once
#include <QDateTime>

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

} // namespace RecordFileTakeOver
