#include "clsDbXml.h"

#include "AppContext.h"
#include "DamagedEventFile.h"
#include "EventFileReader.h"
#include "EventFileWriter.h"
#include "KeptBytes.h"
#include "OrderedPieces.h"
#include "ParallelEventReader.h"
#include "PendingSave.h"
#include "ShareWorker.h"
#include "SharedFolderFile.h"
#include "SharedFolderRead.h"
#include "clsEvent.h"
#include "clsLayers.h"
#include "foundation/ChosenFile.h"
#include "foundation/PipedFileWriter.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedHTML.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"
#include "modEventCommands.h"
#include "modZovSubs.h"
#include "platform/HeldReports.h"
#include "platform/Prompter.h"
#include "runtime/Cp1252.h"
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

namespace {
const char* kModule = "clsDbXml";
constexpr qsizetype kPieceBytes = 1 << 20;

using FileIdentity = SharedFolderFile::Identity;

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
void tell(const QString& text)
{
    // A box belongs to the window thread: from any other it is passed there to be shown.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [text] { tell(text); }, Qt::QueuedConnection);
        return;
    }
    Prompter::Instance().MsgBox(text, Prompter::Buttons::OK, Prompter::Icon::Exclamation);
}

// The user's own file in the shared folder holds a link or another user's file: it is left alone,
// logged at every save and the user told once.
void reportRefusedSharedFile(const QString& path, SharedFolderFile::Entry entry)
{
    const QString why = SharedFolderFile::Describe(entry);
    Log().LogEvent(QStringLiteral("Not writing ") + path + QStringLiteral(": ") + why +
                   QStringLiteral("; left as it is"));
    if (firstTelling(QStringLiteral("own|") + path))
        tell(QStringLiteral("Your shared events were not written to ") + path + QStringLiteral(": ") + why +
             QStringLiteral(".\r\nIt was left as it is. Other users will not see your changes until it is "
                            "removed."));
}

// Peers' files that are no plain file were skipped with a log line; the user hears once which
// users' events are missing, all of one load in one message.
void reportSkippedPeerFiles(const QStringList& lines)
{
    QStringList untold;
    for (const QString& line : lines)
        if (firstTelling(QStringLiteral("peer|") + line))
            untold << line;
    if (!untold.isEmpty())
        tell(QStringLiteral("These users' shared events are not shown, because their shared file was not "
                            "read:\r\n") +
             untold.join(QStringLiteral("\r\n")) +
             QStringLiteral("\r\nA shared file is read only when it is a plain file, never through a link."));
}

// Heap room for the events of a file of this size: they take from about a third of it (no e-mail,
// file or sound) to a little over half (all of them). The third is filled in ahead of the load;
// the rest only as the load reaches it, so that the process's peak is what the events take.
HeapRoom roomForEvents(qint64 fileBytes)
{
    const size_t bytes = size_t(std::max<qint64>(0, fileBytes));
    return HeapRoom(bytes / 16 * 9, bytes / 3);
}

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

// What a peer's file gave at its last load, kept while the file stays as it was: every save of
// the local store reloads the shared store, and peers' files seldom change between two saves.
struct clsDbXml::PeerFileCache
{
    struct Entry
    {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        QString owner;
        QStringList layers;
        std::vector<clsEvent> events; // as read, before anyone changed them in memory
        std::vector<EventPtr> given;  // the objects the store was given for them
    };
    QHash<QString, Entry> byPath;

    // The user's own file in the shared folder as the last save left or found it, and the events
    // it holds: while both stay as they were, the file's bytes need not be built again.
    struct OwnFile
    {
        QString path;
        FileIdentity file;
        std::vector<FieldsDigest> events;
        bool usersAlone = false; // every event in it is the user's
    };
    std::optional<OwnFile> ownFile;

    // The file remembered at `path` when it held the user's events alone.
    std::optional<FileIdentity> OwnFileOfUserAlone(const QString& path) const
    {
        if (!ownFile || ownFile->path != path || !ownFile->usersAlone)
            return std::nullopt;
        return ownFile->file;
    }
    // The file remembered at `path`, while the live events, by their digests in order, are the
    // ones it holds; whether the file is still that one is for the share's worker to see.
    std::optional<FileIdentity> OwnFileHolding(const QString& path,
                                               const std::vector<FieldsDigest>& events) const
    {
        if (!ownFile || ownFile->path != path || ownFile->events != events)
            return std::nullopt;
        return ownFile->file;
    }
    // A shared store's peers' events, kept aside when a load of one file replaces them, until
    // its next load of the user list takes back those whose files did not change.
    std::optional<Collection<EventPtr>> stash;
    // While the user list loads: how many of the store's events have been taken back, or -1.
    qsizetype takenBack = -1;

    void Stash(Collection<EventPtr>& events)
    {
        stash.emplace(std::move(events));
        events.Clear();
    }
    // The store's events (or those kept aside) stay where they are and are taken back file by
    // file, so that files that did not change cost no new copy and no reallocation.
    void TakeBack(Collection<EventPtr>& events)
    {
        if (stash) {
            events = std::move(*stash);
            stash.reset();
        }
        takenBack = 0;
    }
    // Whether the store's next events are, one for one, the objects it was given for this file,
    // held by nobody else and with the values read; they are then taken back as they are.
    bool TakeBackFile(Collection<EventPtr>& events, const Entry& file)
    {
        if (takenBack < 0)
            return false;
        const qsizetype n = qsizetype(file.events.size());
        bool same = events.Count() - takenBack >= n;
        for (qsizetype i = 0; same && i < n; ++i) {
            const EventPtr& e = events.Item(takenBack + 1 + i);
            same = e == file.given[size_t(i)] && e.use_count() == 2 && sameFields(*e, file.events[size_t(i)]);
        }
        if (!same) {
            EndTakingBack(events);
            return false;
        }
        takenBack += n;
        return true;
    }
    // A load that cannot read the folder: the peers' events stay as the last load left them,
    // those put in beside them for a save dropped.
    void KeepAll(Collection<EventPtr>& events)
    {
        if (stash) {
            events = std::move(*stash);
            stash.reset();
        }
        takenBack = -1;
    }
    // Drops the events not taken back: from here on events are added as read.
    void EndTakingBack(Collection<EventPtr>& events)
    {
        if (takenBack < 0)
            return;
        while (events.Count() > takenBack)
            events.Remove(events.Count());
        takenBack = -1;
    }

    // After the file was written, or found to hold these events already; `file` is how it was
    // then.
    void RememberOwnFile(const QString& path, std::vector<FieldsDigest> events, const FileIdentity& file,
                         bool usersAlone)
    {
        ownFile.reset();
        if (file.plainFile)
            ownFile = OwnFile{path, file, std::move(events), usersAlone};
    }
};

clsDbXml::PeerFileCache& clsDbXml::peerCache()
{
    if (!peerCache_)
        peerCache_ = std::make_unique<PeerFileCache>();
    return *peerCache_;
}

void clsDbXml::LoadDB(const QString& vDBName, bool NoClear, bool /*ReadOnly*/)
{
    context_.WaitForPendingSave();
    load(vDBName, NoClear, IsSharedDB);
}

// A peer's file (and the user's own file in the shared folder) is read without following a
// link and only up to the size limit; the local and expired files are checked for damage.
void clsDbXml::load(const QString& vDBName, bool NoClear, bool peerFile)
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
    QDateTime modified;
    bool hasRoot = false;
    QByteArray tail;
    const qsizetype before = AllEvents.Count();
    step([&] {
        if (peerFile) {
            loadPeerFile(vDBName);
            return;
        }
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
                throw;
            }
        }
    });
    if (!NoClear)
        damaged_ = false;
    step([&] {
        if (!peerFile && (IsEventsDB || IsExpiredDB) && hasRoot && DamagedEventFile::EndsCutShort(tail)) {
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
// Whether an event's owner, as read, makes it the user's in a shared store.
bool isUsers(const QString& name, const QString& owner)
{
    return name.isEmpty() || name == QLatin1String("Single") || Text().StringsEqual(name, owner);
}

// Whether an event of the user's own shared file is surely the user's, told from its owner's bytes
// alone: a shared store makes a missing, empty or "Single" owner the user. An owner whose bytes
// hold a tag is left to the full reading.
bool ownedByUser(QByteArrayView piece, const EventFile::TagIndex& tags, const QString& owner)
{
    QByteArrayView v;
    if (!tags.value(piece, EventFile::fOwner, v))
        return true;
    if (!tags.plain && v.contains('<'))
        return false;
    return isUsers(Cp1252::Decode(v.data(), v.size()), owner);
}

// The closing event tag that ends a cut.
constexpr qsizetype kEventEndBytes = 8;

// Reads the user's own shared file a piece at a time and keeps the bytes of each event that may be
// another user's, as the file has them with its closing tag: the user's own events, nearly all of
// the file, are never held whole, and neither they nor their cutting cost the window thread.
SharedFolderFile::ReadResult readOthersOf(const QString& path, qint64 limit, const QString& owner,
                                          QByteArray& others)
{
    std::vector<EventFile::EventCut> cuts;
    const auto keep = [&](QByteArrayView bytes, bool atEnd) {
        const qsizetype used = EventFile::CutEvents(bytes, atEnd, cuts);
        for (const EventFile::EventCut& cut : cuts)
            if (!ownedByUser(bytes.sliced(cut.from, cut.end - cut.from), cut.tags, owner))
                others.append(
                    bytes.sliced(cut.from, std::min(cut.end + kEventEndBytes, bytes.size()) - cut.from));
        return used;
    };
    QByteArray rest;
    const auto result =
        SharedFolderFile::ReadPeerFilePieces(path, limit, kPieceBytes, [&](QByteArrayView piece) {
            rest.append(piece);
            rest.remove(0, keep(rest, false));
        });
    if (result == SharedFolderFile::ReadResult::Read)
        keep(rest, true);
    else
        others.clear(); // a file not read to its end gives no events, as a whole read
    return result;
}
} // namespace

bool clsDbXml::LoadOthersOfOwnFile(const QString& path)
{
    const QString owner = context_.Owner();
    const qint64 limit = context_.SharedFileLimit();
    // Read on the share's worker, as the peers' files are: a file that hangs holds the worker.
    struct OwnFileRead
    {
        OleDate date;
        QByteArray others;
        SharedFolderFile::ReadResult result = SharedFolderFile::ReadResult::Failed;
    };
    auto read = std::make_shared<OwnFileRead>();
    // The file as this store last wrote or found it, with the user's events alone, has no other
    // users' events to keep: it is only looked at, not read.
    const std::optional<FileIdentity> alone = peerCache().OwnFileOfUserAlone(path);
    if (context_.ShareIO().Run([read, path, limit, owner, alone] {
            read->date = Files().FileDate(path);
            if (alone && FileIdentity::Of(path) == *alone)
                read->result = SharedFolderFile::ReadResult::Read;
            else
                read->result = readOthersOf(path, limit, owner, read->others);
        }) != ShareWorker::Answer::InTime)
        return false;
    Trap("LoadDB", kModule, [&] {
        fileDate_ = read->date;
        filename_ = path;
        startLoad();
        keepOthersOf(read->others, owner);
        SharedFolderFile::LogNotRead(read->result, path, limit);
    });
    return true;
}

void clsDbXml::keepOthersOf(QByteArrayView bytes, const QString& owner)
{
    std::vector<EventFile::EventCut> cuts;
    EventFile::RepeatedTexts repeated;
    // A megabyte's events at a time, so that the cuts of a large file are never all held at once;
    // an event longer than that widens the window until it fits.
    qsizetype from = 0;
    qsizetype size = kPieceBytes;
    while (from < bytes.size()) {
        const bool atEnd = bytes.size() - from <= size;
        const QByteArrayView window = bytes.sliced(from, atEnd ? bytes.size() - from : size);
        const qsizetype used = EventFile::CutEvents(window, atEnd, cuts);
        for (const EventFile::EventCut& cut : cuts) {
            const QByteArrayView piece = window.sliced(cut.from, cut.end - cut.from);
            if (ownedByUser(piece, cut.tags, owner))
                continue;
            auto e = EventFile::EventFromTags(piece, cut.tags, repeated);
            if (!isUsers(e->Owner(), owner))
                keepEvent(std::move(e), owner);
        }
        if (atEnd)
            break;
        size = used > 0 ? kPieceBytes : size * 2;
        from += used;
    }
}

QStringList clsDbXml::peerLayers() const
{
    QStringList layers;
    if (IsSharedDB && context_.CategoryTable) {
        layers.reserve(clsLayers::LayerCount);
        for (int i = 0; i < clsLayers::LayerCount; ++i)
            layers << context_.CategoryTable->Layer(i);
    }
    return layers;
}

QHash<QString, SharedFolderRead::Known> clsDbXml::knownPeerFiles()
{
    // Only files whose events would be given again as they are need not be read.
    const QString owner = context_.Owner();
    const QStringList layers = peerLayers();
    QHash<QString, SharedFolderRead::Known> known;
    for (auto it = peerCache().byPath.cbegin(); it != peerCache().byPath.cend(); ++it)
        if (it->owner == owner && it->layers == layers)
            known.insert(it.key(), {it->size, it->modifiedNs});
    return known;
}

void clsDbXml::loadPeerFile(const QString& path)
{
    const auto known = knownPeerFiles();
    const auto k = known.constFind(path);
    takePeerFile(path, SharedFolderRead::ReadPeer(path, context_.SharedFileLimit(),
                                                  k == known.constEnd() ? std::nullopt : std::optional(*k)));
}

bool clsDbXml::takePeerFile(const QString& path, const SharedFolderRead::Peer& peer)
{
    // A file that changed, or is no plain file now, is read again.
    const QString owner = context_.Owner();
    const QStringList layers = peerLayers();
    PeerFileCache& cache = peerCache();
    auto cached = cache.byPath.find(path);
    if (peer.plainFile && cached != cache.byPath.end() && cached->size == peer.size &&
        cached->modifiedNs == peer.modifiedNs && cached->owner == owner && cached->layers == layers &&
        peer.size <= context_.SharedFileLimit()) {
        if (cache.TakeBackFile(AllEvents, *cached))
            return true;
        for (size_t i = 0; i < cached->events.size(); ++i) {
            // An object that nobody else holds and that still has the values read cannot be told
            // from a fresh copy: it is given again instead of being copied.
            EventPtr& given = cached->given[i];
            if (given.use_count() != 1 || !sameFields(*given, cached->events[i]))
                given = std::make_shared<clsEvent>(cached->events[i]);
            appendEvent(given);
        }
        return true;
    }
    cache.EndTakingBack(AllEvents);
    cache.byPath.remove(path);
    // Seen as known when the read began, but the store's memory of it changed meanwhile.
    if (!peer.read)
        return false;
    SharedFolderFile::LogNotRead(peer.result, path, context_.SharedFileLimit());

    // A peer's file is read whole, within its size limit, without following a link.
    const HeapRoom room = roomForEvents(peer.plainFile ? peer.size : 0);
    const QByteArray& bytes = peer.bytes;
    const qsizetype before = AllEvents.Count();
    AllEvents.Reserve(before + EventFile::MostEventsIn(bytes.size()));
    readEvents(bytes);
    if (!peer.plainFile || bytes.size() != peer.size)
        return true;
    PeerFileCache::Entry entry{peer.size, peer.modifiedNs, owner, layers, {}, {}};
    entry.events.reserve(size_t(AllEvents.Count() - before));
    entry.given.reserve(size_t(AllEvents.Count() - before));
    for (qsizetype i = before + 1; i <= AllEvents.Count(); ++i) {
        entry.events.push_back(*AllEvents.Item(i));
        entry.given.push_back(AllEvents.Item(i));
    }
    cache.byPath.insert(path, std::move(entry));
    return true;
}

void clsDbXml::readFile(QFile& file, bool& hasRoot, QByteArray& tail)
{
    // Threads of their own make the events of several pieces at once; this one keeps them in
    // the file's order.
    const qint64 bytes = file.size() - file.pos();
    const qint64 pieces = bytes / kPieceBytes;
    AllEvents.Reserve(AllEvents.Count() + EventFile::MostEventsIn(bytes));
    ParallelEventReader reader(file.handle(), kPieceBytes, WorkThreadsFor(pieces));
    const QString owner = context_.Owner();
    while (auto piece = reader.Next()) {
        hasRoot = hasRoot || piece->hasRoot;
        if (piece->made) {
            for (EventPtr& e : piece->events)
                keepEvent(std::move(e), owner);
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
    EventFile::MakeEvents(bytes, true, events, cuts, EventFile::FieldFailure::Trapped);
    const QString owner = context_.Owner();
    for (EventPtr& e : events)
        keepEvent(std::move(e), owner);
}

// Keeps an event read from a file, as this store keeps it: with the user as its owner where it
// names none, not when deleted, and in a shared store only when it is shared with the user.
void clsDbXml::keepEvent(EventPtr e, const QString& owner)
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
    appendEvent(std::move(e));
}

namespace {
constexpr char kFileHeader[] = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";
} // namespace

// What the local file's writer wrote for the events the shared export takes, in order: the file's
// header and their elements (each with its line end), and for each the event and the category
// name it was written with. Kept from one write of the local file for the export that follows it
// in the same save, so nothing but the category name can have changed in between. The bytes are
// kept out of memory: a large export's would sit beside everything the window fills meanwhile.
struct clsDbXml::ExportedElements
{
    struct Element
    {
        clsDbXml::EventPtr event;
        QString layerName;
        qsizetype end; // where its bytes end
        // Made by the writer, on the save's thread: the event's digest with that category name,
        // and whether the export's naming of the event would leave its category name as it is.
        FieldsDigest digest;
        bool named;
    };
    KeptBytes bytes;
    std::vector<Element> elements;

    ExportedElements() { bytes.Append(kFileHeader); }
    // Whether the element at `k` is the bytes the writer would give for `e` now.
    bool Holds(size_t k, const clsEvent& e) const
    {
        return k < elements.size() && elements[k].event.get() == &e &&
               sameText(e.SharedLayerName(), elements[k].layerName);
    }
    // Where the bytes of the element at `k` begin.
    qsizetype From(size_t k) const
    {
        return k == 0 ? qsizetype(sizeof kFileHeader - 1) : elements[k - 1].end;
    }
};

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

clsDbXml::OwnFileEvents clsDbXml::ownFileEvents(const ExportedElements* kept, const QString& owner) const
{
    OwnFileEvents own;
    own.digests.reserve(size_t(AllEvents.Count()));
    own.keptAlone = kept != nullptr;
    size_t k = 0;
    for (const auto& e : AllEvents) {
        if (e->Deleted)
            continue;
        // An element that still holds was the user's event, and its digest was made with it.
        if (kept && kept->Holds(k, *e)) {
            own.digests.push_back(kept->elements[k++].digest);
            continue;
        }
        own.keptAlone = false;
        if (kept && k < kept->elements.size() && kept->elements[k].event == e)
            ++k; // its category name changed since
        own.digests.push_back(fieldsDigest(*e));
        own.usersAlone = own.usersAlone && isUsers(e->Owner(), owner);
    }
    own.keptAlone = own.keptAlone && k == kept->elements.size();
    return own;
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

// The write of the user's own file in the shared folder, done on the share's worker from bytes
// made on the window thread.
struct clsDbXml::SharedWrite
{
    QString path;
    std::optional<FileIdentity> holding;          // the file as it was when it held these events
    std::shared_ptr<const ExportedElements> kept; // the bytes, where they are the kept ones alone
    QByteArray made;                              // else the bytes made for the write
    // What the worker found.
    SharedFolderFile::Entry entry = SharedFolderFile::Entry::Missing;
    bool unchanged = false;
    FileIdentity written;
    std::exception_ptr failure;

    void Do()
    {
        try {
            // Other users' ground: never through a link, never over a file of someone else.
            entry = SharedFolderFile::Inspect(path);
            if (entry != SharedFolderFile::Entry::Missing && entry != SharedFolderFile::Entry::OwnFile)
                return;
            // Other users' programs read the file again whenever its date changes: the same
            // events are not written again.
            unchanged =
                entry == SharedFolderFile::Entry::OwnFile && holding && FileIdentity::Of(path) == *holding;
            if (unchanged)
                return;
            const SharedFolderFile::Pieces pieces = [&](const SharedFolderFile::Take& take) {
                return kept ? kept->bytes.ForEachPiece(0, kept->bytes.Size(), take) : take(made);
            };
            const qint64 size = kept ? kept->bytes.Size() : made.size();
            if (entry != SharedFolderFile::Entry::OwnFile ||
                !SharedFolderFile::FileHolds(path, size, pieces)) {
                SharedFolderFile::Writer writer(path);
                pieces([&](QByteArrayView piece) {
                    writer.Write(piece);
                    return true;
                });
                writer.Commit();
            }
            written = FileIdentity::Of(path);
        } catch (...) {
            failure = std::current_exception();
        }
    }
};

bool clsDbXml::writeFile()
{
    if (writesSharedFolder())
        return writeSharedFile();
    if (!prepareFile())
        return false;
    writeWholeFile(context_.Owner());
    return true;
}

bool clsDbXml::writeSharedFile()
{
    if (!shareWritable())
        return false;
    auto write = std::make_shared<SharedWrite>();
    write->path = filename_;
    // Mostly the file is the kept elements alone, as they are, read back a piece at a time.
    std::shared_ptr<const ExportedElements> kept = std::move(exported_);
    const QString owner = context_.Owner();
    OwnFileEvents own = ownFileEvents(kept.get(), owner);
    write->holding = peerCache().OwnFileHolding(filename_, own.digests);
    if (own.keptAlone)
        write->kept = std::move(kept);
    else
        write->made = exportBytes(kept.get());
    // A write that comes too late is made again by the next refresh, which finds it done.
    if (context_.ShareIO().Run([write] { write->Do(); }) != ShareWorker::Answer::InTime) {
        context_.SharedState.SetOwnChangesWaiting(true);
        modZovSubs::SharedFolderLost(context_, Files().ExtractPath(filename_),
                                     SharedFolderState::Reach::NoAnswer);
        return false;
    }
    if (write->failure)
        std::rethrow_exception(write->failure);
    if (write->entry != SharedFolderFile::Entry::Missing &&
        write->entry != SharedFolderFile::Entry::OwnFile) {
        reportRefusedSharedFile(filename_, write->entry);
        return false;
    }
    if (!write->unchanged)
        peerCache().RememberOwnFile(filename_, std::move(own.digests), write->written, own.usersAlone);
    return true;
}

bool clsDbXml::shareWritable()
{
    // Never into a folder that is not the share last read (a mount point left empty): the user's
    // changes wait for it instead.
    SharedFolderState::Look look;
    const bool reachable = modZovSubs::ReachSharedFolder(context_, Files().ExtractPath(filename_), look);
    context_.SharedState.SetOwnChangesWaiting(!reachable);
    return reachable;
}

bool clsDbXml::prepareFile() const
{
    if (Files().PrepareForWriting(filename_))
        return true;
    Log().LogEvent(QStringLiteral("Output file readonly. Unable to write events."));
    return false;
}

void clsDbXml::writeWholeFile(const QString& owner)
{
    WholeFileWriter file(filename_);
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
    context_.Saving().Start(
        [this, failure, owner = context_.Owner()] {
            try {
                writeWholeFile(owner);
            } catch (...) {
                *failure = std::current_exception();
            }
        },
        [this, failure] {
            // Whatever it reports waits for it to end: nothing else may run half-way through.
            const HeldReports reports;
            Trap("SaveDB", kModule, [&] { finishSave(!*failure, *failure, FailureNotice::Store); });
            Log().LogEvent(QStringLiteral("Background save of ") + filename_ +
                           (*failure ? QStringLiteral(" failed") : QStringLiteral(" done")));
        });
}

bool clsDbXml::finishSave(bool written, const std::exception_ptr& failure, FailureNotice notice)
{
    // Without a failure raised, the file was read-only and could not be made writable.
    QString why = QStringLiteral("it is read-only and could not be made writable");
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
    if (written)
        failureTold_.clear();
    else if ((IsEventsDB || IsExpiredDB) && notice == FailureNotice::Store)
        reportFailedSave(why);
    if (IsEventsDB)
        Trap("SaveDB", kModule, [&] { modZovSubs::CopyToShared(context_); });
    // Kept for this save's export only: later changes to the events do not show in them.
    exported_.reset();
    // The shared store's files are dated by its next load, on the share's worker.
    if (!writesSharedFolder())
        fileDate_ = Files().FileDate(filename_);
    return written;
}

// The user's events stay in the store, so the next change's save writes them too: the user hears
// of a file that cannot be written once, and again only after a save of it has worked.
void clsDbXml::reportFailedSave(const QString& why)
{
    if (failureTold_ == filename_)
        return;
    failureTold_ = filename_;
    tell(QStringLiteral("Your ") +
         (IsExpiredDB ? QStringLiteral("expired events") : QStringLiteral("events")) +
         QStringLiteral(" could not be saved to ") + filename_ + QStringLiteral(": ") + why +
         QStringLiteral(".\r\nThe file keeps the events of its last save. Zov2 will try again at the next "
                        "change."));
}

bool clsDbXml::DatabaseChanged() const
{
    if (multiFile_) {
        if (fileList_.empty())
            return false;
        // Every refresh looks whether a folder out of reach is back; the list is refilled only then.
        const QString folder = Files().ExtractPath(fileList_.front()); // the user list's
        if (context_.SharedState.Outage()) {
            SharedFolderState::Look look;
            return modZovSubs::LookAtSharedFolder(context_, folder, look) &&
                   context_.SharedState.Judge(folder, look) == SharedFolderState::Reach::Reachable;
        }
        // Dated on the share's worker: a share that hangs is an outage, not a frozen window.
        auto dates = std::make_shared<std::vector<OleDate>>();
        const auto answer = context_.ShareIO().Run([dates, files = fileList_] {
            for (const QString& file : files)
                dates->push_back(Files().FileDate(file));
        });
        if (answer != ShareWorker::Answer::InTime) {
            modZovSubs::SharedFolderLost(context_, folder, SharedFolderState::Reach::NoAnswer);
            return false;
        }
        return *dates != dateList_;
    }
    return Files().FileDate(filename_) != fileDate_;
}

void clsDbXml::LoadDBIfChanged(const QString& vDBName)
{
    if (DatabaseChanged())
        LoadDB(vDBName, false, false);
}

// Waits for no pending save: it changes the shared store alone, which a save's thread never
// touches, and the main list's fill runs it while the start-up's save is written.
void clsDbXml::LoadMultiple(const QString& ListFile)
{
    // The folder is read on the share's worker; the store takes in what it read here.
    auto read = std::make_shared<SharedFolderRead>();
    Trap("LoadMultiple", kModule, [&] {
        read->listFile = ListFile;
        read->folder = Files().ExtractPath(ListFile);
        read->owner = context_.Owner();
        read->limit = context_.SharedFileLimit();
        read->known = knownPeerFiles();
    });
    const auto answer = context_.ShareIO().Run([read] { read->Gather(); },
                                               [this, alive = std::weak_ptr(alive_), read] {
                                                   if (alive.lock())
                                                       takeLateRead(*read);
                                               });
    if (answer == ShareWorker::Answer::InTime) {
        takeRead(*read);
        return;
    }
    Trap("LoadMultiple", kModule, [&] {
        startMultiple(ListFile);
        dateList_.push_back(OleDate());
        // It does not answer: the peers' events last read stay, with their alarms.
        modZovSubs::SharedFolderLost(context_, read->folder, SharedFolderState::Reach::NoAnswer);
    });
    peerCache().KeepAll(AllEvents);
}

void clsDbXml::startMultiple(const QString& ListFile)
{
    fileList_.clear();
    dateList_.clear();
    multiFile_ = true;
    indexDirty_ = true;
    filename_ = Files().AddSlashIfMissing(context_.SharedFolder()) + QStringLiteral("Shared_") +
                context_.Owner() + QStringLiteral(".xml");
    // The user list is watched as the peers' files are: one that comes or goes is a change.
    fileList_.push_back(ListFile);
}

void clsDbXml::takeLateRead(const SharedFolderRead& read)
{
    // Only for the list this store still reads; a later load has taken its place otherwise.
    if (!multiFile_ || fileList_.empty() || fileList_.front() != read.listFile)
        return;
    const HeldReports reports;
    Log().LogEvent(QStringLiteral("The shared folder answered late: ") + read.folder);
    takeRead(read);
    if (context_.SharedEventsLoadedLate)
        Trap("LoadMultiple", kModule, [&] { context_.SharedEventsLoadedLate(); });
}

void clsDbXml::takeRead(const SharedFolderRead& read)
{
    Trap("LoadMultiple", kModule, [&] {
        const QString owner = context_.Owner();
        const QString ownFile = Files().AddSlashIfMissing(context_.SharedFolder()) +
                                QStringLiteral("Shared_") + owner + QStringLiteral(".xml");
        startMultiple(read.listFile);
        dateList_.push_back(read.listDate);
        if (!userListRead(read)) {
            // Out of reach: the peers' events last read stay, with their alarms.
            peerCache().KeepAll(AllEvents);
            return;
        }
        // Instead of emptying the store: the peers' events it holds (or kept aside) are taken
        // back file by file while their files stay as they were, and the rest dropped.
        peerCache().TakeBack(AllEvents);
        QStringList skipped;
        SharedFolderFile::ForEachPeer(
            Cp1252::Decode(read.list), *read.listing, owner, [&](const QString& path, bool present) {
                const auto peer = read.peers.constFind(path);
                fileList_.push_back(path);
                dateList_.push_back(present && peer != read.peers.constEnd() ? peer->date : OleDate());
                if (!present || peer == read.peers.constEnd())
                    return;
                filename_ = path;
                fileDate_ = peer->date;
                bool taken = true;
                Trap("LoadDB", kModule, [&] { taken = takePeerFile(path, *peer); });
                if (!taken)
                    dateList_.back() = OleDate(); // read again at the next refresh
                if (!peer->skipped.isEmpty())
                    skipped << peer->skipped;
            });
        reportSkippedPeerFiles(skipped);
        Log().LogEvent(QStringLiteral("Setting Database filename to Shared_") + owner +
                       QStringLiteral(".xml"));
        // Each peer's load set it to that peer's file.
        filename_ = ownFile;
    });
    peerCache().EndTakingBack(AllEvents);
}

// The user list, read by the rules of a peer's file, from a folder that is the share last read;
// false, with the outage reported, where the folder cannot be reached or the list read.
bool clsDbXml::userListRead(const SharedFolderRead& read)
{
    const SharedFolderState::Reach reach = context_.SharedState.Judge(read.folder, read.look);
    if (reach != SharedFolderState::Reach::Reachable) {
        modZovSubs::SharedFolderLost(context_, read.folder, reach);
        return false;
    }
    SharedFolderFile::LogNotRead(read.listResult, read.listFile, read.limit);
    if (read.listResult == SharedFolderFile::ReadResult::Failed) {
        modZovSubs::SharedFolderLost(context_, read.folder, SharedFolderState::Reach::Unreadable);
        return false;
    }
    modZovSubs::SharedFolderLoaded(context_, read.folder, read.look);
    return true;
}
