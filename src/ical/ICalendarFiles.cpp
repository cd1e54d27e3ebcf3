/*
 * Runs the iCalendar export and import commands against the program's stores and turns each
 * outcome into the closing message. Export gathers the live events, formats them with
 * ICalendarExport::Write and writes the bytes in a child through ChosenFile::WriteApart. Import
 * reads the file in one child and its events in another, checks that the store has room for them,
 * stores them all or none, and saves. Both share the file-scope `running` flag: each command
 * checks it first and holds it for its whole run, so a command started from the window's events
 * meanwhile is refused.
 */
#include "ICalendarFiles.h"

#include "ICalendarExport.h"
#include "ICalendarImport.h"
#include "events/AppContext.h"
#include "events/StoreSnapshot.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsReminder.h"
#include "foundation/ChosenFile.h"
#include "platform/OutsideFile.h"
#include "runtime/Clock.h"
#include "runtime/RuntimeError.h"

#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSet>

namespace ICalendarFiles {

namespace {

// Messages name only the file, without its folder.
QString Named(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Set while an import or an export waits for its child: the window's events go on meanwhile, and
// a command that comes then must not start a second one or change the files under the first.
enum class Work { None, Import, Export };
// Set back to None by the QScopedValueRollback in Export and Import on every way out of them, an
// exception included.
Work running = Work::None;

QString StillBusy()
{
    return QStringLiteral("an %1 of iCalendar events is still running; try again once it has ended")
        .arg(running == Work::Export ? QStringLiteral("export") : QStringLiteral("import"));
}

Outcome Fault(const QString& path, const QString& why)
{
    return {false, QStringLiteral("The file %1 could not be imported: %2.").arg(Named(path), why)};
}

// Events are keyed by "IDCode/Owner", so one held by both stores is written once; the local store
// is taken first, so its copy is the one kept. Null and deleted events are skipped.
std::vector<const clsEvent*> LiveEvents(const AppContext& context, bool withShared)
{
    std::vector<const clsEvent*> events;
    QSet<QString> taken;
    auto take = [&](const clsDbXml* store) {
        if (!store)
            return;
        for (const auto& e : store->AllEvents)
            if (e && !e->Deleted && !taken.contains(e->IDCode + QLatin1Char('/') + e->Owner())) {
                taken.insert(e->IDCode + QLatin1Char('/') + e->Owner());
                events.push_back(e.get());
            }
    };
    take(context.LocalEvents.get());
    if (withShared)
        take(context.SharedEvents.get());
    return events;
}

// Each name is quoted, with CR LF turned into a space so a description of several lines stays on
// one line of the message; beyond ten names only " and others" is added, e.g. twelve names show
// ten.
QString Names(const QStringList& names)
{
    QStringList shown;
    for (const QString& name : names.mid(0, 10))
        shown.append(QLatin1Char('"') + QString(name).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) +
                     QLatin1Char('"'));
    return shown.join(QStringLiteral(", ")) + (names.size() > 10 ? QStringLiteral(" and others") : QString());
}

// Each event with what the message says of it, as "name" joined by `joint` to the words.
QString NamesWith(const QStringList& names, const QString& joint, const QStringList& words)
{
    QStringList shown;
    // words.value(i) gives an empty string where `words` is shorter than `names`, so a missing
    // word leaves the name bare.
    for (qsizetype i = 0; i < names.size() && i < 10; ++i)
        shown.append(Names({names[i]}) + joint + words.value(i));
    return shown.join(QStringLiteral("; ")) + (names.size() > 10 ? QStringLiteral(" and others") : QString());
}

// The lines left out, as "line 4 DESCRIPTION: no value", the first ten of them.
QString Lines(const QStringList& lines)
{
    return lines.mid(0, 10).join(QStringLiteral("; ")) +
           (lines.size() > 10 ? QStringLiteral(" and others") : QString());
}

// Only exactly one takes the singular; zero reads "0 events".
QString EventCount(int n)
{
    return n == 1 ? QStringLiteral("1 event") : QStringLiteral("%1 events").arg(n);
}

QString ImportMessage(const QString& path, int added, const ICalendarImport::Counts& c)
{
    QString text = QStringLiteral("%1 added from %2.").arg(EventCount(added), Named(path));
    // Adds a line only for a count above zero, with the names in parentheses when there are any.
    auto line = [&](int n, const QString& what, const QString& names = {}) {
        if (n > 0)
            text += QLatin1Char('\n') + what + QStringLiteral(": ") + QString::number(n) +
                    (names.isEmpty() ? QString() : QStringLiteral(" (") + names + QLatin1Char(')'));
    };
    line(c.Past, QStringLiteral("Left out, their last date has passed"));
    line(c.Present, QStringLiteral("Left out, already in your events"));
    line(c.Undated, QStringLiteral("Left out, without a date"));
    line(c.Cancelled, QStringLiteral("Left out, cancelled"));
    line(c.Superseded, QStringLiteral("Left out, as a later version of the same event follows in the file"));
    line(int(c.DroppedLines.size()),
         QStringLiteral("Lines left out, as they could not be read (their events are kept)"),
         Lines(c.DroppedLines));
    line(int(c.ChangedNames.size()),
         QStringLiteral("Added for their next date only, as the file moves or cancels some of their dates"),
         Names(c.ChangedNames));
    line(int(c.EndNames.size()),
         QStringLiteral(
             "Kept repeating without their end, which the program cannot hold; delete them after it"),
         NamesWith(c.EndNames, QStringLiteral(" "), c.EndDates));
    line(c.NextOnly,
         QStringLiteral("Added for their next date only, as they repeat in a way the program cannot hold"),
         Names(c.NextOnlyNames));
    line(c.Unreadable, QStringLiteral("Left out, as working out when they repeat would take too long"),
         Names(c.UnreadableNames));
    line(c.Unfollowed, QStringLiteral("Left out, as their repeat rule could not be followed"),
         Names(c.UnfollowedNames));
    line(int(c.OtherTimeNames.size()),
         QStringLiteral("Kept repeating at one time of day, though their own time zone puts some dates at "
                        "another local time"),
         NamesWith(c.OtherTimeNames, QStringLiteral(" on "), c.OtherTimeDates));
    line(c.Untimed,
         QStringLiteral("Taken without an alarm, as the file asks for none (the time of day begins the "
                        "description)"));
    // The limit shown comes from ICalendarImport, so the message follows any change to it.
    line(c.Cut, QStringLiteral("Descriptions cut to %1 characters").arg(ICalendarImport::kMaxDescLength));
    line(c.Replaced,
         QStringLiteral("Descriptions with characters the event file cannot hold, replaced by \"?\""),
         Names(c.ReplacedNames));
    line(int(c.CappedNames.size()),
         QStringLiteral("Alarms moved to %1 minutes before, the most an alarm can warn")
             .arg(ICalendarImport::kMaxMinutesWarning),
         Names(c.CappedNames));
    line(int(c.MidnightNames.size()),
         QStringLiteral("Alarms moved to midnight, as an alarm comes on its event's own day"),
         Names(c.MidnightNames));
    line(int(c.ExtraAlarmNames.size()),
         QStringLiteral("Alarms left out, as an event holds one (the earliest it can hold is kept)"),
         Names(c.ExtraAlarmNames));
    line(int(c.LateAlarmNames.size()),
         QStringLiteral("Alarms left out, as they come after their event's start"), Names(c.LateAlarmNames));
    line(int(c.DroppedNames.size()),
         QStringLiteral("Alarms left out, as their events last all day and have no time for them"),
         Names(c.DroppedNames));
    return text;
}

// How many events a file holds at most, counted by their first lines before it is read.
int EventsIn(QByteArrayView text)
{
    // An upper bound: a line counts when it begins, in any case, with BEGIN:VEVENT or BEGIN:VTODO,
    // whether or not that component is later read, so "begin:vtodo" counts too. Only the line's
    // prefix is compared.
    int n = 0;
    for (qsizetype at = 0; at < text.size();) {
        const QByteArrayView line = text.sliced(at);
        const auto begins = [&](const char* tag) {
            return line.size() >= qsizetype(qstrlen(tag)) && qstrnicmp(line.data(), tag, qstrlen(tag)) == 0;
        };
        n += begins("BEGIN:VEVENT") || begins("BEGIN:VTODO") ? 1 : 0;
        const qsizetype end = text.indexOf('\n', at);
        // A last line without '\n' ends the walk at the end of the text.
        at = end < 0 ? text.size() : end + 1;
    }
    return n;
}

// The store gives every event an ID of its own, and it has only so many.
QString NoRoom(long room, int events)
{
    // `room` and `events` both go into the text unchanged; at a full store `room` is 0.
    return QStringLiteral("your events can take only %1 more, and it has %2 to add")
        .arg(room)
        .arg(EventCount(events));
}

// What an earlier import of the same file (or the user) already added.
QSet<size_t> PresentKeys(const clsDbXml& local)
{
    // Each live local event's SameEventHash, handed to the reader, which leaves out events that
    // hash the same and counts them as present.
    QSet<size_t> present;
    for (const auto& e : local.AllEvents)
        if (e && !e->Deleted)
            present.insert(ICalendarImport::SameEventHash(*e));
    return present;
}

bool StoreAll(AppContext& context, clsDbXml& local, const std::vector<std::shared_ptr<clsEvent>>& events)
{
    // Taken before any ID is given, so that Restore can undo every record stored so far.
    StoreSnapshot before(local);
    const QStringList ids = local.NewUniqueIDs(qsizetype(events.size()));
    // NewUniqueIDs may return fewer IDs than asked for; then nothing is stored and the store is
    // put back.
    bool stored = ids.size() == qsizetype(events.size());
    for (size_t i = 0; stored && i < events.size(); ++i) {
        events[i]->IDCode = ids[qsizetype(i)];
        stored = local.StoreRecord(events[i], false);
    }
    if (!stored) {
        before.Restore();
        return false;
    }
    // FailureNotice::Caller is passed, and a failed save is reported through Import's own message.
    if (local.SaveDB(clsDbXml::FailureNotice::Caller))
        return true;
    // The save failed after records were stored: the store is put back to the snapshot.
    before.RestoreAfterFailedSave(context, "Import", "ICalendarFiles");
    return false;
}

} // namespace

Outcome Export(AppContext& context, const QString& path, bool withShared, std::chrono::milliseconds time,
               std::chrono::milliseconds most)
{
    // Checked before the hold is taken, so the refusal leaves the running command's flag as it is.
    if (running != Work::None)
        return {false, QStringLiteral("The file %1 could not be written: %2.").arg(Named(path), StillBusy())};
    const QScopedValueRollback hold(running, Work::Export);
    const ICalendarExport::Result written =
        ICalendarExport::Write(LiveEvents(context, withShared), context.CategoryTable.get());
    try {
        // WriteApart reports a folder that does not answer, a timeout or a failed write as a
        // RuntimeError; ChosenFile::Reason turns that into the words of the message.
        ChosenFile::WriteApart(path, written.Text, time, most);
    } catch (const RuntimeError& e) {
        return {
            false,
            QStringLiteral("The file %1 could not be written: %2.").arg(Named(path), ChosenFile::Reason(e))};
    }
    QString text = QStringLiteral("%1 exported to %2.").arg(EventCount(written.Written), Named(path));
    // The names of events whose repetition was written only approximately are appended, at most
    // ten of them.
    if (!written.Inexact.isEmpty())
        text += QStringLiteral("\nWritten as the closest repetition iCalendar can hold: %1 (%2)")
                    .arg(written.Inexact.size())
                    .arg(Names(written.Inexact));
    return {true, text};
}

Outcome Import(AppContext& context, const QString& path, const ICalendarChild::Limits& limits,
               const ICalendarChild::Reader& read)
{
    if (running != Work::None)
        return Fault(path, StillBusy());
    const QScopedValueRollback hold(running, Work::Import);
    // The file is read in a child under FileTime before the store is looked at, so a hanging mount
    // holds up only that child.
    OutsideFile::Read file = OutsideFile::ReadApart(path, ICalendarImport::kMaxFileBytes, limits.FileTime);
    if (file.Why != OutsideFile::Refusal::None)
        return Fault(path, file.Reason);
    if (!context.LocalEvents)
        return Fault(path, QStringLiteral("your events are not loaded"));
    // A full store is told at once, before the file is read.
    if (context.LocalEvents->FreeIDs() == 0)
        if (const int most = EventsIn(file.Bytes); most > 0)
            return Fault(path, NoRoom(0, most));
    ICalendarImport::Surroundings s;
    s.Now = Clock::NowDate();
    s.Owner = context.Owner();
    s.Categories = context.CategoryTable.get();
    s.DefaultWavFile = modFilenames::DefaultWavFile(context);
    // The keys are taken from the store as it stands before the child runs; the room is checked
    // again once it has answered.
    s.Present = PresentKeys(*context.LocalEvents);
    // The store is looked at again only once the child has answered: it may have changed meanwhile.
    const ICalendarImport::Result imported =
        ICalendarChild::Read(std::move(file.Bytes), std::move(s), limits, read);
    if (!imported.Fault.isEmpty())
        return Fault(path, imported.Fault);
    // Fetched again, as the local store may have been unloaded while the child ran.
    clsDbXml* local = context.LocalEvents.get();
    if (!local)
        return Fault(path, QStringLiteral("your events are not loaded"));
    // Checked against the events actually read: e.g. 5 free IDs and 7 events refuses the whole
    // file, and none are added.
    if (const long room = local->FreeIDs(); long(imported.Events.size()) > room)
        return Fault(path, NoRoom(room, int(imported.Events.size())));
    // With no events to add nothing is stored or saved, and the message still lists what was left
    // out.
    if (!imported.Events.empty() && !StoreAll(context, *local, imported.Events))
        return {false, QStringLiteral("The events of %1 could not be saved: %2 could not be written.")
                           .arg(Named(path), local->DBFilename())};
    return {true, ImportMessage(path, int(imported.Events.size()), imported.Count)};
}

} // namespace ICalendarFiles
