#include "ConversionRun.h"

#include "clsDB.h"
#include "clsDB2.h"
#include "clsOptions.h"
#include "foundation/RecurrenceRule.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "platform/Prompter.h"
#include "runtime/Blanks.h"
#include "runtime/Clock.h"
#include "runtime/Cp1252.h"
#include "runtime/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <algorithm>
#include <initializer_list>
#include <memory>

namespace {

const QString kCaption = QStringLiteral("Zov 1 to Zov 2 converter");

// What keeps the run from starting in the current folder: no events.mdb, found as the version-1
// program's file system found it, or one that is no file. Empty when it can start.
QString EventsDatabaseProblem()
{
    const QDir here = QDir::current();
    QString entry, kind;
    for (const QString& name :
         here.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name.compare(QLatin1String("events.mdb"), Qt::CaseInsensitive) != 0)
            continue;
        const QString what = dao::NotAFileKind(here.filePath(name));
        if (what.isEmpty())
            return {};
        entry = name;
        kind = what;
    }
    if (entry.isEmpty())
        return QStringLiteral("You must run this program in the folder containing events.mdb");
    return QStringLiteral("%1 in %2 is %3, not a database file.")
        .arg(entry, QDir::toNativeSeparators(here.absolutePath()), kind);
}

// Texts with characters that Windows-1252 lacks: each such character is written as "?".
qsizetype UnstorableTexts(std::initializer_list<QString> texts)
{
    return std::count_if(texts.begin(), texts.end(),
                         [](const QString& text) { return !Cp1252::Unstorable(text).isEmpty(); });
}

// Writes an event file beside its target; nothing takes the target's place before Commit.
std::unique_ptr<WholeFileWriter> Stage(const QString& path, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    auto writer = std::make_unique<WholeFileWriter>(path);
    writer->Write(bytes);
    return writer;
}

// The staged file takes the target's place; without one (no events) the target goes.
bool Commit(const QString& path, WholeFileWriter* writer)
{
    if (writer) {
        writer->Commit();
        return false;
    }
    return QFile::exists(path) && QFile::remove(path);
}

// An IDCode as its record holds it: Windows-1252, at most 12 characters, without blanks.
QString StoredIDCode(const QString& id)
{
    EventFileRecord record;
    record.SetText(EventFileRecord::IDCode, id);
    return record.Text(EventFileRecord::IDCode);
}

// A repeating event whose rule gives no date from today on: it would never remind its user.
bool NeverDue(const clsEventProperties& e, long today)
{
    const RecurrenceRule::Values rule{
        e.RecurrenceType(), e.WeekDays(),  e.DayOfMonth(), e.MonthNumber(),
        e.Daynumber(),      e.DayOfWeek(), e.Period(),     e.StartDate().DayNumber()};
    return e.Recurring() && !RecurrenceRule::GivesDate(rule, today);
}

QString Counted(qsizetype n)
{
    return n == 1 ? QStringLiteral("the 1 event") : QStringLiteral("the %1 events").arg(n);
}

} // namespace

ConversionRun::ConversionRun(QString inputPath, QString outputPath, QString zov2Folder)
    : inputPath_(std::move(inputPath)), outputPath_(std::move(outputPath)), zov2Folder_(std::move(zov2Folder))
{
}

void ConversionRun::Go()
{
    if (const QString problem = EventsDatabaseProblem(); !problem.isEmpty()) {
        Prompter::Instance().MsgBox(problem, Prompter::Buttons::OK, Prompter::Icon::None, kCaption);
        return;
    }
    ChildProcess::Cancellation cancel;
    cancel_ = &cancel;
    QString failure;
    try {
        dao::DBEngine engine(&cancel); // no copy read or made by an earlier run lives on
        Convert(engine);
    } catch (const std::exception& e) {
        // Whatever reaches the run ends it with its description; out of memory included.
        const RuntimeError error = AsRuntimeError(e);
        // Nothing is written before every database has been read.
        failure = QStringLiteral("The conversion was cancelled. No file was changed.");
        if (error.Number() != rterr::UserCancel) {
            // The routines the error passed through are for the log; the user reads what went wrong.
            Log().LogError(error, QStringLiteral("Go"), QStringLiteral("ConversionRun"));
            failure = WithoutRoutineTrace(error.Description());
        }
    }
    cancel_ = nullptr;
    Prompter::Instance().MsgBox(failure.isEmpty() ? ClosingMessage() : failure, Prompter::Buttons::OK,
                                Prompter::Icon::None, kCaption);
}

void ConversionRun::Cancel()
{
    if (cancel_)
        cancel_->Cancel();
}

void ConversionRun::Convert(dao::DBEngine& engine)
{
    nullValues_ = unstorableTexts_ = 0;
    changedIDs_.clear();
    neverDue_.clear();
    const QString iniFilePath = QDir(outputPath_).filePath(QStringLiteral("Zov.ini"));
    cSHAREDSettings store(cSHAREDSettings::Form::Converter);
    store.LoadSettings(iniFilePath); // an existing file keeps its other keys

    clsOptions v1;
    v1.LoadOptions(QDir(inputPath_).filePath(QStringLiteral("events.mdb")), inputPath_, engine);
    fellBack_ = v1.FellBack;
    owner_ = TrimBlanks(v1.Owner).toString();
    unstorableTexts_ += UnstorableTexts({v1.Owner, v1.WavFile});
    clsOptions2 v2;
    static_cast<OptionRecord&>(v2) = v1;
    v2.SharedDBFilename = QStringLiteral("shared.dat"); // whatever the version-1 row held

    events_ = ReadEvents(engine, QStringLiteral("events.mdb"), QStringLiteral("Events.dat"));
    shared_ = ReadEvents(engine, QStringLiteral("shared.mdb"), QStringLiteral("Shared.dat"));

    // A run that fails changes none of the three files: the event files are written beside their
    // targets first, then the settings file, and only then do the event files take their places.
    const QString eventsPath = QDir(inputPath_).filePath(events_.target);
    const QString sharedPath = QDir(inputPath_).filePath(shared_.target);
    const auto eventsOut = Stage(eventsPath, events_.bytes);
    const auto sharedOut = Stage(sharedPath, shared_.bytes);
    if (!v2.SaveOptions(store, iniFilePath))
        throw RuntimeError(rterr::PathFileAccess,
                           QStringLiteral("Zov.ini could not be written, so nothing was converted."));
    events_.earlierRemoved = Commit(eventsPath, eventsOut.get());
    shared_.earlierRemoved = Commit(sharedPath, sharedOut.get());
}

ConversionRun::EventFile ConversionRun::ReadEvents(dao::DBEngine& engine, const QString& database,
                                                   const QString& target)
{
    EventFile file;
    file.database = database;
    file.target = target;
    const QString path = QDir(inputPath_).filePath(database);
    // The option load may have made the database in memory; that one is not the user's file.
    file.databaseFound = QFileInfo::exists(engine.Resolve(path));
    clsDB db(engine);
    db.SetDbName(path);
    const Collection<clsEventProperties> events = db.LoadAllEvents();
    nullValues_ += db.NullValuesRead();

    // The writer appends each event whose IDCode it does not hold yet, in the walk's (IDCode)
    // order; with every IDCode present and distinct that is the records one after the other,
    // built here in one piece.
    IDCodePlan plan = PlanIDCodes(events);
    const long today = Clock::NowDate().DayNumber();
    for (const clsEventProperties& event : events) { // no 16-bit limit on the count
        unstorableTexts_ += UnstorableTexts({event.Desc(), event.Owner()});
        const bool own = !file.database.startsWith(QLatin1String("shared")) ||
                         TrimBlanks(event.Owner()).compare(owner_, Qt::CaseInsensitive) == 0;
        if (own && NeverDue(event, today))
            neverDue_ << event.Desc();
    }
    if (plan.throughWriter) {
        file.bytes = BytesThroughWriter(events, plan, QDir(inputPath_).filePath(target));
    } else {
        file.bytes.reserve(events.Count() * EventFileRecord::Length);
        for (const clsEventProperties& event : events)
            file.bytes.append(EventToRecord(event).Bytes());
    }
    for (qsizetype i = 0; i < events.Count(); ++i)
        if (plan.changed[size_t(i)])
            changedIDs_.append(
                {database, events.Item(i + 1).Desc(), events.Item(i + 1).IDCode(), plan.stored[size_t(i)]});
    file.events = file.bytes.size() / EventFileRecord::Length;
    return file;
}

ConversionRun::IDCodePlan ConversionRun::PlanIDCodes(const Collection<clsEventProperties>& events)
{
    IDCodePlan plan;
    const auto n = size_t(events.Count());
    plan.changed.assign(n, false);
    plan.renew.assign(n, false);
    QSet<QString> taken; // compared as the writer compares them
    for (const clsEventProperties& event : events) {
        const QString stored = StoredIDCode(event.IDCode());
        const bool changed = stored != TrimBlanks(event.IDCode());
        plan.changed[plan.stored.size()] = changed;
        plan.stored.push_back(stored);
        if (changed)
            continue;
        const QString key = stored.toCaseFolded();
        plan.throughWriter = plan.throughWriter || stored.isEmpty() || taken.contains(key);
        taken.insert(key);
    }
    // A changed IDCode stays as the record holds it only while no other event has that one.
    for (size_t i = 0; i < n; ++i) {
        if (!plan.changed[i])
            continue;
        const QString key = plan.stored[i].toCaseFolded();
        plan.renew[i] = key.isEmpty() || taken.contains(key);
        plan.throughWriter = plan.throughWriter || plan.renew[i];
        taken.insert(key);
    }
    return plan;
}

QByteArray ConversionRun::BytesThroughWriter(const Collection<clsEventProperties>& events, IDCodePlan& plan,
                                             const QString& target)
{
    QTemporaryFile reserve(target + QStringLiteral(".XXXXXX"));
    if (!reserve.open())
        throw RuntimeError(rterr::PathFileAccess,
                           QStringLiteral("Unable to write %1").arg(QDir::toNativeSeparators(target)));
    reserve.close();
    clsDB2 writer;
    writer.SetDbName(reserve.fileName());
    writer.WipeAllRecords();
    for (qsizetype i = 0; i < events.Count(); ++i) {
        EventFileRecord record = EventToRecord(events.Item(i + 1));
        if (plan.renew[size_t(i)])
            record.SetText(EventFileRecord::IDCode, QString());
        writer.SaveRecord(record);
        plan.stored[size_t(i)] = record.Text(EventFileRecord::IDCode);
    }
    writer.SetDbName(QString());
    QFile written(reserve.fileName());
    if (!written.open(QIODevice::ReadOnly))
        throw RuntimeError(
            rterr::PathFileAccess,
            QStringLiteral("Unable to read %1").arg(QDir::toNativeSeparators(written.fileName())));
    return written.readAll();
}

QString ConversionRun::ClosingMessage() const
{
    QStringList copy, notes;
    const auto removed = [](const EventFile& f) {
        return f.earlierRemoved ? QStringLiteral(" The %1 of an earlier run was removed.").arg(f.target)
                                : QString();
    };
    if (events_.events > 0)
        copy << QStringLiteral("Events.dat - %1 of events.mdb. Zov 2 takes %2 over at its next start when "
                               "it holds no events yet.")
                    .arg(Counted(events_.events),
                         events_.events == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    else
        notes << QStringLiteral("events.mdb holds no events, so there are no events to take over.") +
                     removed(events_);
    if (shared_.events > 0)
        copy << QStringLiteral("Shared.dat - %1 of shared.mdb. Zov 2 takes over those whose owner is you, as "
                               "your shared events; other users convert their own.")
                    .arg(Counted(shared_.events));
    else
        notes << (shared_.databaseFound
                      ? QStringLiteral("shared.mdb holds no events, so there are no shared events.")
                      : QStringLiteral("There is no shared.mdb, so there are no shared events.")) +
                     removed(shared_);
    copy << QStringLiteral("Zov.ini - your options, which Zov 2 reads as its settings.");

    QString text =
        (copy.size() == 1
             ? QStringLiteral("Conversion complete. Please put this file into the folder of Zov 2:")
             : QStringLiteral("Conversion complete. Please put these files into the folder of Zov 2:")) +
        QStringLiteral("\r\n\r\n") + copy.join(QStringLiteral("\r\n"));
    if (!zov2Folder_.isEmpty())
        text += QStringLiteral("\r\n\r\nThe folder of Zov 2 on this computer is ") +
                QDir::toNativeSeparators(zov2Folder_) + QLatin1Char('.');
    for (const QString& note : notes)
        text += QStringLiteral("\r\n\r\n") + note;
    if (!fellBack_.isEmpty())
        text += QStringLiteral("\r\n\r\nThese options could not be read and took their defaults: ") +
                fellBack_.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (nullValues_ > 0)
        text += QStringLiteral("\r\n\r\n%1 event values were empty and took the values of a new event.")
                    .arg(nullValues_);
    if (!changedIDs_.isEmpty()) {
        constexpr qsizetype kNamed = 10;
        text +=
            QStringLiteral("\r\n\r\nThese events have new IDs, because an event file holds an ID of at most "
                           "12 characters of Windows-1252:");
        for (qsizetype i = 0; i < std::min(kNamed, changedIDs_.size()); ++i) {
            const ChangedID& c = changedIDs_[i];
            text += QStringLiteral("\r\n%1, \"%2\" (%3): now \"%4\"")
                        .arg(c.database, c.was, TrimBlanks(c.desc).toString(), c.now);
        }
        if (changedIDs_.size() > kNamed)
            text += QStringLiteral("\r\nand %1 more.").arg(changedIDs_.size() - kNamed);
    }
    if (unstorableTexts_ > 0)
        text += QStringLiteral("\r\n\r\n%1 texts held characters that Windows-1252 cannot hold; each such "
                               "character was written as \"?\".")
                    .arg(unstorableTexts_);
    if (!neverDue_.isEmpty()) {
        // A shared event of the user's own may stand in both databases.
        QStringList named = neverDue_;
        named.removeDuplicates();
        text += QStringLiteral("\r\n\r\n") + RecurrenceRule::NeverDueNote(named);
    }
    return text;
}
