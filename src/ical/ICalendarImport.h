#pragma once
#include "runtime/OleDate.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class clsEvent;
class clsLayers;

// Reads the VEVENTs (and the VTODOs with a due date) of an iCalendar file through libical into
// new events: a repetition the program can hold becomes its rule, any other one its next date.
// Nothing read can make an event run a file, play a file of the sender's, or open an address.
namespace ICalendarImport {

// Files beyond this size are refused before they are read: 64 MiB holds some 150,000 events of
// the program's own export, with its own fields.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
// A logical line (its folded continuations joined) longer than this is refused: libical's line
// reader takes time that grows with the square of a line's length, and no calendar's text comes
// near it but for an inline attachment.
constexpr qsizetype kMaxLineBytes = 1024 * 1024;
// The most changes of time (STANDARD and DAYLIGHT parts and their RDATE values) one VTIMEZONE may
// hold. The zone with the longest history has a few hundred; libical expands each rule of each
// part, so a zone of many thousands costs minutes.
constexpr int kMaxZoneChanges = 1000;
// The most changes the rules of one VTIMEZONE's parts may make, and those of all zones of a file
// together, from each part's start to the last year libical expands zones to: a yearly rule from
// 1601 (as some programs write zones) makes some 440. libical keeps every change it expands, and a
// daily rule from then makes 160,000 a part.
constexpr int kMaxZoneRuleChanges = 2000;
constexpr int kMaxFileZoneRuleChanges = 200000;
// What the repetitions of one file may cost libical's iterator in all, in its steps (a step is
// some microseconds), so that no file can keep the reading for long however its events repeat:
// this much, and kStepsPerEvent more for each of its events, so that a large file's events are not
// left out for the cost of others.
constexpr qint64 kMaxFileSteps = 2000000;
constexpr qint64 kStepsPerEvent = 100;
// What the event editor keeps of a description and of a warning in minutes.
constexpr int kMaxDescLength = 200;
constexpr int kMaxMinutesWarning = 60;

struct Counts
{
    int Read = 0;       // events turned into records
    int Past = 0;       // left out: their last occurrence has passed
    int Undated = 0;    // left out: no start or due date
    int NextOnly = 0;   // a repetition the program cannot hold, kept as its next date
    int Cut = 0;        // descriptions cut to kMaxDescLength
    int Replaced = 0;   // descriptions with characters the event file cannot hold
    int Present = 0;    // left out: the same event is already there
    int Unreadable = 0; // left out: working out their repetition would cost too much
    int Untimed = 0;    // timed, taken without an alarm as the file asks for none
    int Unfollowed = 0; // left out: libical cannot follow their rule to a date it can vouch for
    int Cancelled = 0;  // left out: the file marks them cancelled
    int Superseded = 0; // left out: a later version of the same event (its UID) follows
    QStringList NextOnlyNames;
    QStringList UnreadableNames;
    QStringList UnfollowedNames;
    QStringList ReplacedNames; // the events of Replaced
    QStringList MidnightNames; // alarms moved later, to the midnight the event's day begins with
    QStringList CappedNames;   // alarms moved to kMaxMinutesWarning before the event
    QStringList DroppedNames;  // all-day events whose alarm at a time of day was left out
    // Kept repeating at one local time, though their own zone puts some dates at another; with
    // each, the first few of those dates and their true local times.
    QStringList OtherTimeNames;
    QStringList OtherTimeDates;
    // Lines left out as libical cannot read them, as "line N NAME: why"; their events are kept.
    QStringList DroppedLines;
    // Series of which some coming dates are moved or cancelled, kept for their next real date.
    QStringList ChangedNames;
    // Series kept repeating though they end, with their last dates (as 2028-05-01).
    QStringList EndNames;
    QStringList EndDates;
    QStringList ExtraAlarmNames; // events with more alarms than the one kept
    QStringList LateAlarmNames;  // events with alarms after their start, left out
};

struct Surroundings
{
    OleDate Now;                           // the clock, read once
    QString Owner;                         // the owner of the new events
    const clsLayers* Categories = nullptr; // the user's categories, or none
    QString DefaultWavFile;                // the program's own sound for an audio alarm
    QSet<size_t> Present;                  // SameEventHash of the events already kept
};

struct Result
{
    // "" when the file was read as a whole; else why not (the file named by the caller).
    QString Fault;
    std::vector<std::shared_ptr<clsEvent>> Events;
    Counts Count;
};

Result Read(const QByteArray& bytes, Surroundings surroundings);

// What makes two events the same for a second import of one file: a hash of the description,
// the date, the time and the rule, kept instead of the texts so that memory stays small.
size_t SameEventHash(const clsEvent& e);

} // namespace ICalendarImport
