// The event store: loading and saving its file, its value forms and the elements the local file
// keeps for the shared export (its shared folder's half is clsDbXmlShared.cpp).
#include "clsDbXml.h"

#include "AppContext.h"
#include "DamagedEventFile.h"
#include "EventFileReader.h"
#include "EventFileWriter.h"
#include "KeptBytes.h"
#include "OrderedPieces.h"
#include "ParallelEventReader.h"
#include "PendingSave.h"
#include "SharedFolderFile.h"
#include "clsDbXmlParts.h"
#include "clsEvent.h"
#include "clsLayers.h"
#include "foundation/ChosenFile.h"
#include "foundation/PipedFileWriter.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedHTML.h"
#include "foundation/cSharedLogging.h"
#include "modEventCommands.h"
#include "modZovSubs.h"
#include "platform/HeldReports.h"
#include "platform/Prompter.h"
#include "runtime/Clock.h"
#include "runtime/HeapRoom.h"
#include "runtime/TextBlock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstring>

using namespace clsDbXmlParts;

namespace clsDbXmlParts {
// Texts that share their data (a copy of an event shares every text with it) are equal without
// comparing their characters; a null text stays apart from an empty one.
bool sameText(const QString& a, const QString& b)
{
    return a.isNull() == b.isNull() && ((a.constData() == b.constData() && a.size() == b.size()) || a == b);
}

// Whether two events hold the same value in every field, and so give the same bytes in a file.
// The fields are those the file holds, which are every member of an event.
bool sameFields(const clsEvent& a, const clsEvent& b)
{
    return sameText(a.IDCode, b.IDCode) && a.AlarmSet() == b.AlarmSet() && a.AlarmTime() == b.AlarmTime() &&
           a.Daynumber() == b.Daynumber() && a.DayOfMonth() == b.DayOfMonth() &&
           a.DayOfWeek() == b.DayOfWeek() && a.DaysLeft() == b.DaysLeft() &&
           a.DaysWarning() == b.DaysWarning() && a.Deleted == b.Deleted && a.MailSent == b.MailSent &&
           sameText(a.Desc(), b.Desc()) && a.DueDate() == b.DueDate() && a.DueTime() == b.DueTime() &&
           a.Layer() == b.Layer() && sameText(a.SharedLayerName(), b.SharedLayerName()) &&
           sameText(a.Email(), b.Email()) && a.MinutesWarning() == b.MinutesWarning() &&
           a.MonthNumber() == b.MonthNumber() && sameText(a.Owner(), b.Owner()) && a.Period() == b.Period() &&
           a.RecurrenceType() == b.RecurrenceType() && a.Recurring() == b.Recurring() &&
           a.StartDate() == b.StartDate() && a.WeekDays() == b.WeekDays() && a.SharedEvent == b.SharedEvent &&
           a.ExecFile == b.ExecFile && sameText(a.Filename(), b.Filename()) &&
           sameText(a.WavFile(), b.WavFile()) && a.PlayWav == b.PlayWav &&
           a.ShareWithSpecific == b.ShareWithSpecific && sameText(a.ShareNames(), b.ShareNames());
}

// A hash of every field sameFields compares, the texts' null-ness too: equal digests stand for
// equal fields. The user's own file is remembered by these (8 bytes an event) rather than by copies
// of its events (some 400 bytes each, which stayed beside the store).
using FieldsDigest = size_t;

// `layerName` stands for the event's category name: the one the shared export writes it with.
FieldsDigest fieldsDigest(const clsEvent& e, const QString& layerName)
{
    size_t h = qHashMulti(
        0x5a0c1e, e.AlarmSet(), e.AlarmTime().Serial(), e.Daynumber(), e.DayOfMonth(), e.DayOfWeek(),
        e.DaysLeft(), e.DaysWarning(), e.Deleted, e.MailSent, e.DueDate().Serial(), e.DueTime().Serial(),
        e.Layer(), e.MinutesWarning(), e.MonthNumber(), e.Period(), e.RecurrenceType(), e.Recurring(),
        e.StartDate().Serial(), e.WeekDays(), e.SharedEvent, e.ExecFile, e.PlayWav, e.ShareWithSpecific);
    for (const QString& text :
         {e.IDCode, e.Desc(), layerName, e.Email(), e.Owner(), e.Filename(), e.WavFile(), e.ShareNames()})
        h = qHashMulti(h, text.isNull(), text);
    return h;
}

FieldsDigest fieldsDigest(const clsEvent& e)
{
    return fieldsDigest(e, e.SharedLayerName());
}

// Whether the user has not yet been told of this state of a file in this run; marks it told.
bool firstTelling(const QString& key)
{
    static QSet<QString> told;
    if (told.contains(key))
        return false;
    told.insert(key);
    return true;
}

// A report about the event files: an OK box that, while the start-up or a tick holds the reports,
// waits for them to end.
void tell(const QString& text, Prompter::Icon icon)
{
    // A box belongs to the window thread: from any other it is passed there to be shown.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [text, icon] { tell(text, icon); }, Qt::QueuedConnection);
        return;
    }
    Prompter::Instance().MsgBox(text, Prompter::Buttons::OK, icon);
}

// Heap room for the events of a file of this size: they take from about a third of it (no e-mail,
// file or sound) to a little over half (all of them). The third is filled in ahead of the load;
// the rest only as the load reaches it, so that the process's peak is what the events take.
HeapRoom roomForEvents(qint64 fileBytes)
{
    const size_t bytes = size_t(std::max<qint64>(0, fileBytes));
    return HeapRoom(bytes / 16 * 9, bytes / 3);
}

} // namespace clsDbXmlParts

namespace {
// A local or expired file cut short is kept aside before anything rewrites it; the user hears
// of each damaged state of a file once, however often it is loaded.
void reportDamagedFile(const QString& path, const QByteArray& bytes, const QDateTime& modified,
                       qsizetype eventsRead)
{
    const QString copy = DamagedEventFile::KeepAside(path, bytes, modified);
    const QString count = QString::number(eventsRead);
    Log().LogEvent(
        QStringLiteral("Damaged event file ") + path + QStringLiteral(": ") + count +
        QStringLiteral(" events read, ") +
        (copy.isEmpty() ? QStringLiteral("no copy could be kept") : QStringLiteral("kept as ") + copy));
    const QString key = QStringLiteral("damaged|") + path + QLatin1Char('|') + QString::number(bytes.size()) +
                        QLatin1Char('|') + QString::number(modified.toMSecsSinceEpoch());
    if (firstTelling(key))
        tell(QStringLiteral("The event file ") + path +
             QStringLiteral(" is damaged: it ends in the middle of its events.\r\nEvents read from it: ") +
             count + QStringLiteral(".") +
             (copy.isEmpty()
                  ? QStringLiteral("\r\nNo copy of the damaged file could be kept.")
                  : QStringLiteral("\r\nThe file as it was is kept as ") + copy + QStringLiteral(".")));
}
} // namespace

clsDbXml::clsDbXml(AppContext& context) : context_(context), random_(QRandomGenerator::global()->generate())
{
}

clsDbXml::~clsDbXml() = default;

// ---- value forms

QByteArray clsDbXml::DateText(OleDate d)
{
    return EventFile::DateText(d);
}

QByteArray clsDbXml::DateTimeText(OleDate d)
{
    return EventFile::DateTimeText(d);
}

std::optional<OleDate> clsDbXml::ParseDate(QByteArrayView text, bool withTime)
{
    return EventFile::ParseDate(text, withTime);
}

QByteArray clsDbXml::TransferObjectToXML(const clsEvent& e)
{
    QByteArray out;
    out.reserve(1024);
    EventFile::AppendEvent(out, e);
    return out;
}

clsDbXml::EventPtr clsDbXml::TransferXMLToObject(const QByteArray& piece)
{
    return EventFile::EventFromXML(piece);
}

// ---- loading and saving

void clsDbXml::LoadDB(const QString& vDBName, bool NoClear, bool /*ReadOnly*/)
{
    context_.WaitForPendingSave();
    if (IsSharedDB)
        loadPeerFile(vDBName, NoClear);
    else
        load(vDBName, NoClear);
}

// The local and expired files are checked for damage; a file of the shared folder is read by
// loadPeerFile instead.
void clsDbXml::load(const QString& vDBName, bool NoClear)
{
    auto step = [&](auto&& body) {
        try {
            body();
        } catch (const std::exception& e) {
            Log().LogError(AsRuntimeError(e), QStringLiteral("LoadDB"), QString::fromLatin1(kModule));
        }
    };
    step([&] {
        fileDate_ = Files().FileDate(vDBName);
        filename_ = vDBName;
    });
    step([&] {
        if (!NoClear)
            startLoad();
    });
    readWhole_ = false;
    QDateTime modified;
    bool hasRoot = false;
    QByteArray tail;
    const qsizetype before = AllEvents.Count();
    step([&] {
        QFile f(vDBName);
        if (Files().FileExists(vDBName) && f.open(QIODevice::ReadOnly)) {
            modified = f.fileTime(QFileDevice::FileModificationTime);
            try {
                readFile(f, hasRoot, tail);
            } catch (...) {
                // A file that could not be read to its end gives no events rather than some.
                while (AllEvents.Count() > before)
                    AllEvents.Remove(AllEvents.Count());
                indexDirty_ = true;
                readWhole_ = false;
                throw;
            }
            // The writer's form of a list without events has no root: it is whole too.
            readWhole_ = hasRoot || DamagedEventFile::DeclarationAlone(tail);
        }
    });
    if (!NoClear)
        damaged_ = false;
    step([&] {
        if ((IsEventsDB || IsExpiredDB) && hasRoot && DamagedEventFile::EndsCutShort(tail)) {
            damaged_ = true;
            // Rare: the copy kept aside is the whole file, read once more.
            QFile f(vDBName);
            const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            reportDamagedFile(vDBName, bytes, modified, AllEvents.Count() - before);
        }
    });
}

void clsDbXml::startLoad()
{
    if (IsSharedDB && multiFile_)
        peerCache().Stash(AllEvents);
    AllEvents.Clear();
    indexDirty_ = true;
    exportedSeen_ = 0;
}

namespace {
constexpr size_t kFetchAhead = 8;

// Asks for the cache lines of an event that keeping it reads.
void fetchEvent(const clsEvent* e)
{
    const char* at = reinterpret_cast<const char*>(e);
    for (size_t line = 0; line < sizeof(clsEvent); line += 64)
        __builtin_prefetch(at + line);
}
} // namespace

void clsDbXml::readFile(QFile& file, bool& hasRoot, QByteArray& tail)
{
    // Threads of their own make the events of several pieces at once; this one keeps them in
    // the file's order.
    const qint64 bytes = file.size() - file.pos();
    const qint64 pieces = bytes / kPieceBytes;
    AllEvents.Reserve(AllEvents.Count() + EventFile::MostEventsIn(bytes));
    // Reading a large file is the start's longest step and has the processors to itself: six
    // threads make its events, where four left the loading thread waiting for pieces.
    constexpr int kMostReaders = 6;
    ParallelEventReader reader(file.handle(), kPieceBytes, WorkThreadsFor(pieces, kMostReaders));
    const QString owner = context_.Owner();
    while (auto piece = reader.Next()) {
        hasRoot = hasRoot || piece->hasRoot;
        if (piece->made) {
            std::vector<EventPtr>& events = piece->events;
            for (size_t i = 0; i < events.size(); ++i) {
                // Made on another thread, each event is fetched from that core's cache some
                // events ahead, or every one would wait for its own.
                if (i + kFetchAhead < events.size())
                    fetchEvent(events[i + kFetchAhead].get());
                keepEvent(std::move(events[i]), owner, piece->idNumbers[i]);
            }
        } else {
            // Read again here, so that each field that cannot be read is told of in order.
            readEvents(piece->bytes);
        }
        // What follows the last closing event tag: the root's end, or an event cut short.
        if (piece->atEnd)
            tail = std::move(piece->bytes);
    }
}

void clsDbXml::readEvents(QByteArrayView bytes)
{
    std::vector<EventPtr> events;
    std::vector<EventFile::EventCut> cuts;
    std::vector<qint32> idNumbers;
    EventFile::MakeEvents(bytes, true, events, cuts, EventFile::FieldFailure::Trapped, &idNumbers);
    const QString owner = context_.Owner();
    for (size_t i = 0; i < events.size(); ++i)
        keepEvent(std::move(events[i]), owner, idNumbers[i]);
}

// Keeps an event read from a file, as this store keeps it: with the user as its owner where it
// names none, not when deleted, and in a shared store only when it is shared with the user.
void clsDbXml::keepEvent(EventPtr e, const QString& owner, std::optional<long> idNumber)
{
    if (e->Owner() == QLatin1String("Single") || e->Owner().isEmpty())
        e->setOwner(owner);
    if (e->Deleted)
        return;
    if (IsEventsDB)
        exportedSeen_ += modZovSubs::IsExported(*e, owner);
    if (IsSharedDB) {
        if (e->ShareWithSpecific && !e->NameInShared(owner))
            return;
        // Another user's category name is cleaned before anything keeps it.
        e->setSharedLayerName(clsLayers::CleanLayerName(e->SharedLayerName()));
        if (clsLayers* layers = context_.CategoryTable.get()) {
            const int16_t n = layers->SeekLayerIndex(e->SharedLayerName());
            if (n != -1 && n != e->Layer())
                e->setLayer(n);
        }
    }
    appendEvent(std::move(e), idNumber);
}

QByteArray clsDbXml::FileBytes() const
{
    QByteArray out(kFileHeader);
    out.reserve(qsizetype(AllEvents.Count()) * 1100 + 64);
    for (const auto& e : AllEvents) {
        if (e->Deleted)
            continue;
        EventFile::AppendEvent(out, *e);
        out += "\r\n";
    }
    return out;
}

bool clsDbXml::ExportedEvents(std::vector<EventPtr>& events, std::vector<bool>& named) const
{
    if (!exported_)
        return false;
    events.reserve(exported_->elements.size());
    named.reserve(exported_->elements.size());
    for (const ExportedElements::Element& element : exported_->elements) {
        events.push_back(element.event);
        named.push_back(element.named);
    }
    return true;
}

void clsDbXml::TakeExportedElements(clsDbXml& local)
{
    exported_ = std::move(local.exported_);
}

// Where some elements no longer hold: those that do are read back in runs, the others made anew.
QByteArray clsDbXml::exportBytes(const ExportedElements* kept) const
{
    if (!kept)
        return FileBytes();
    QByteArray out(kFileHeader);
    out.reserve(kept->bytes.Size() + 64 * 1024);
    size_t k = 0;
    size_t runFrom = 0; // the first kept element of the run not yet read back
    const auto endRun = [&] {
        if (runFrom < k)
            out += kept->bytes.Read(kept->From(runFrom), kept->elements[k - 1].end - kept->From(runFrom));
    };
    for (const auto& e : AllEvents) {
        if (e->Deleted)
            continue;
        if (kept->Holds(k, *e)) {
            ++k;
            continue;
        }
        endRun();
        if (k < kept->elements.size() && kept->elements[k].event == e)
            ++k; // its category name changed since
        runFrom = k;
        EventFile::AppendEvent(out, *e);
        out += "\r\n";
    }
    endRun();
    return out;
}

// Room for the elements of the events the shared export takes, made before they are kept: grown
// as they came, a large export would be copied and faulted in again at every step. The count is
// the one the last load or write saw; room never written to costs address space only.
std::unique_ptr<clsDbXml::ExportedElements> clsDbXml::exportedRoom() const
{
    constexpr qsizetype kElementRoom = 2048;
    auto kept = std::make_unique<ExportedElements>();
    kept->bytes.Reserve(exportedSeen_ * kElementRoom);
    kept->elements.reserve(size_t(exportedSeen_));
    return kept;
}

// Keeps the element just written for an event the shared export takes. The export writes it with
// its category's name: where the event holds another, that element is made apart.
void clsDbXml::keepExported(ExportedElements& kept, const EventPtr& event, QByteArrayView written) const
{
    const clsEvent& e = *event;
    const clsLayers* layers = context_.CategoryTable.get();
    const bool named = layers && e.Layer() >= 0 && e.Layer() < clsLayers::LayerCount;
    const QString layerName = named ? layers->Layer(e.Layer()) : e.SharedLayerName();
    const bool same = sameText(layerName, e.SharedLayerName());
    kept.elements.push_back({event, layerName, 0, fieldsDigest(e, layerName), layers && named && same});
    if (same) {
        kept.bytes.Append(written);
    } else {
        QByteArray apart;
        EventFile::AppendEvent(apart, e, layerName);
        apart += "\r\n";
        kept.bytes.Append(apart);
    }
    kept.elements.back().end = kept.bytes.Size();
}

// A piece of the file: the elements of some thousand events, and where those the shared export
// takes lie in it.
struct clsDbXml::WrittenPiece
{
    struct Exported
    {
        qsizetype position, from, end;
    };
    QByteArray bytes;
    std::vector<Exported> exported;
};

// Writes the elements of the events at the positions from `first` to `last` into the piece.
// Touches nothing but the piece, so it runs on any thread.
void clsDbXml::makePiece(qsizetype first, qsizetype last, WrittenPiece& piece,
                         const QString* exportOwner) const
{
    piece.bytes.resize(0);
    piece.exported.clear();
    for (qsizetype position = first; position <= last; ++position) {
        const clsEvent& e = *AllEvents.Item(position);
        if (e.Deleted)
            continue;
        const qsizetype from = piece.bytes.size();
        EventFile::AppendEvent(piece.bytes, e);
        piece.bytes += "\r\n";
        if (exportOwner && modZovSubs::IsExported(e, *exportOwner))
            piece.exported.push_back({position, from, piece.bytes.size()});
    }
}

// Written in pieces of about a megabyte, made on several threads at once: a file of 100,000
// events is never held whole. The local store keeps what it wrote for the events the shared
// export takes.
template <typename Writer> void clsDbXml::writeEvents(Writer& writer, const QString& owner)
{
    constexpr qsizetype kEventsPerPiece = 1024;
    exported_.reset();
    auto kept = IsEventsDB ? exportedRoom() : nullptr;
    const qsizetype count = AllEvents.Count();
    const size_t pieces = size_t((count + kEventsPerPiece - 1) / kEventsPerPiece);
    // The pieces' room is made on this thread: freed, it goes back to the system, where the
    // room of a thread that has ended stays with the process.
    const qsizetype room = std::min(count, kEventsPerPiece) * 1100 + 64 * 1024;
    const auto makeRoom = [room](WrittenPiece& piece) { piece.bytes.reserve(room); };
    OrderedPieces<WrittenPiece> made(
        pieces, WorkThreadsFor(qint64(pieces)),
        [&](size_t n, WrittenPiece& piece) {
            const qsizetype first = qsizetype(n) * kEventsPerPiece + 1;
            makePiece(first, std::min(count, first + kEventsPerPiece - 1), piece, kept ? &owner : nullptr);
        },
        makeRoom);
    QByteArray header(kFileHeader);
    writer.Write(header);
    while (WrittenPiece* piece = made.Next()) {
        for (const WrittenPiece::Exported& x : piece->exported)
            keepExported(*kept, AllEvents.Item(x.position),
                         QByteArrayView(piece->bytes).sliced(x.from, x.end - x.from));
        writer.Write(piece->bytes); // gives back an emptied buffer, or a new one without room
        makeRoom(*piece);
    }
    writer.Commit();
    if (kept)
        exportedSeen_ = qsizetype(kept->elements.size());
    exported_ = std::move(kept);
}

bool clsDbXml::writeFile()
{
    if (writesSharedFolder())
        return writeSharedFile();
    if (!prepareFile())
        return false;
    writeWholeFile(filename_, context_.Owner());
    return true;
}

bool clsDbXml::prepareFile()
{
    // Another account that could move the user's folder away would have the next save write into
    // its own.
    refusal_ = IsEventsDB || IsExpiredDB ? context_.WriteRefusal(filename_) : QString();
    if (!refusal_.isEmpty()) {
        Log().LogEvent(QStringLiteral("Not writing events to ") + filename_ + QStringLiteral(": ") +
                       refusal_);
        return false;
    }
    if (Files().PrepareForWriting(filename_))
        return true;
    Log().LogEvent(QStringLiteral("Output file readonly. Unable to write events."));
    return false;
}

void clsDbXml::writeWholeFile(const QString& path, const QString& owner)
{
    WholeFileWriter file(path);
    PipedFileWriter writer(file);
    writeEvents(writer, owner);
}

bool clsDbXml::SaveDB(FailureNotice notice)
{
    context_.WaitForPendingSave();
    bool written = false;
    std::exception_ptr failure;
    try {
        written = writeFile();
    } catch (const RuntimeError&) {
        failure = std::current_exception();
    }
    return finishSave(written, failure, notice);
}

void clsDbXml::SaveDBInBackground()
{
    context_.WaitForPendingSave();
    if (writesSharedFolder()) {
        SaveDB(); // the shared folder's rules tell the user of what they refuse
        return;
    }
    if (!prepareFile()) {
        finishSave(false, {}, FailureNotice::Store);
        return;
    }
    Log().LogEvent(QStringLiteral("Saving in the background: ") + filename_);
    // Kept for the finish: the thread neither logs nor reads the settings.
    auto failure = std::make_shared<std::exception_ptr>();
    std::shared_ptr<ThreadExport> exported = planThreadExport();
    context_.Saving().Start(
        [this, failure, path = filename_, owner = context_.Owner(), exported] {
            try {
                writeWholeFile(path, owner);
            } catch (...) {
                *failure = std::current_exception();
                return;
            }
            if (exported)
                runThreadExport(*exported);
        },
        [this, failure, exported] {
            // Whatever it reports waits for it to end: nothing else may run half-way through.
            const HeldReports reports;
            Trap("SaveDB", kModule,
                 [&] { finishSave(!*failure, *failure, FailureNotice::Store, exported.get()); });
            Log().LogEvent(QStringLiteral("Background save of ") + filename_ +
                           (*failure ? QStringLiteral(" failed") : QStringLiteral(" done")));
        });
}

bool clsDbXml::finishSave(bool written, const std::exception_ptr& failure, FailureNotice notice,
                          ThreadExport* exported)
{
    // Without a failure raised, the file was read-only and could not be made writable.
    QString why =
        refusal_.isEmpty() ? QStringLiteral("it is read-only and could not be made writable") : refusal_;
    refusal_.clear();
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const RuntimeError& e) {
        AddTrailEntry(e, "SaveDB", kModule, QStringLiteral(" writing ") + filename_);
        Log().LogEvent(QStringLiteral("Unable to write events to ") + filename_ + QStringLiteral(": ") +
                       e.Description() + QStringLiteral(" (") + QString::number(e.Number()) +
                       QLatin1Char(')'));
        why = ChosenFile::Reason(e);
        // The share went away while the file was written: the changes wait for its return.
        SharedFolderState::Look look;
        if (writesSharedFolder() &&
            !modZovSubs::ReachSharedFolder(context_, Files().ExtractPath(filename_), look))
            context_.SharedState.SetOwnChangesWaiting(true);
    }
    if (IsEventsDB || IsExpiredDB)
        noteSaveOutcome(written, why);
    if (written)
        failureTold_.clear();
    else if ((IsEventsDB || IsExpiredDB) && notice == FailureNotice::Store)
        reportFailedSave(why);
    if (IsEventsDB)
        Trap("SaveDB", kModule, [&] {
            if (!exported || !finishThreadExport(*exported))
                modZovSubs::CopyToShared(context_);
        });
    // Kept for this save's export only: later changes to the events do not show in them.
    exported_.reset();
    // The shared store's files are dated by its next load, on the share's worker.
    if (!writesSharedFolder())
        fileDate_ = Files().FileDate(filename_);
    return written;
}

// The user's events stay in the store, so the next save writes them too: the user hears of a file
// that cannot be written once, and again only after a save of it has worked.
void clsDbXml::reportFailedSave(const QString& why)
{
    if (failureTold_ == filename_)
        return;
    failureTold_ = filename_;
    tell(QStringLiteral("Your ") + storeWords() + QStringLiteral(" could not be saved to ") + filename_ +
         QStringLiteral(": ") + why +
         QStringLiteral(".\r\nThe file keeps the events of its last save. Zov2 keeps your changes and saves "
                        "them as soon as it can: it tries again in a while, at your next change and when "
                        "it ends, and tells you once they are saved."));
}

QString clsDbXml::storeWords() const
{
    return IsExpiredDB ? QStringLiteral("expired events") : QStringLiteral("events");
}

// A failed save is tried again by the refresh tick: half a minute after the failure, then twice as
// long after each further one, up to ten minutes, so that a full disk is not filled again and again
// by a large file that cannot fit.
void clsDbXml::noteSaveOutcome(bool written, const QString& why)
{
    if (written) {
        if (savePending_ && failureTold_ == filename_)
            tell(QStringLiteral("Your ") + storeWords() + QStringLiteral(" are saved to ") + filename_ +
                     QStringLiteral(" again: the changes that waited are in the file now."),
                 Prompter::Icon::Information);
        savePending_ = false;
        failedSaves_ = 0;
        return;
    }
    constexpr qint64 kFirstRetryMs = 30'000;
    constexpr qint64 kLongestRetryMs = 600'000;
    savePending_ = true;
    saveFailure_ = why;
    failedSaves_ = std::min(failedSaves_ + 1, 16);
    retryAtMs_ = Clock::MonotonicMs() + std::min(kFirstRetryMs << (failedSaves_ - 1), kLongestRetryMs);
}

bool clsDbXml::RetryDue() const
{
    return savePending_ && Clock::MonotonicMs() >= retryAtMs_;
}

bool clsDbXml::WriteCopy(const QString& path)
{
    context_.WaitForPendingSave();
    try {
        writeWholeFile(path, context_.Owner());
        exported_.reset(); // kept for a save of the store's own file only
        return true;
    } catch (const RuntimeError& e) {
        exported_.reset();
        Log().LogEvent(QStringLiteral("Unable to keep a copy of events in ") + path + QStringLiteral(": ") +
                       e.Description() + QStringLiteral(" (") + QString::number(e.Number()) +
                       QLatin1Char(')'));
        return false;
    }
}

void clsDbXml::LoadDBIfChanged(const QString& vDBName)
{
    if (DatabaseChanged())
        LoadDB(vDBName, false, false);
}
