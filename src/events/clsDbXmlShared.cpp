// The event store's shared folder: the peers' files and their cache, the user's own file there
// (its read for other users' events and its write on the share's worker, from the window thread or
// from a background save's thread), and the test whether the files changed.
#include "clsDbXml.h"

#include "AppContext.h"
#include "EventFileReader.h"
#include "ShareWorker.h"
#include "SharedFolderFile.h"
#include "SharedFolderRead.h"
#include "clsDbXmlParts.h"
#include "clsEvent.h"
#include "clsLayers.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"
#include "modZovSubs.h"
#include "platform/HeldReports.h"
#include "runtime/Cp1252.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

using namespace clsDbXmlParts;

namespace {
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

// Told once a run: the peers' files that were not read because those before them took up what all
// of them may hold together.
void reportPeersOverAll(const QStringList& paths, qint64 limit)
{
    if (paths.isEmpty())
        return;
    const QString text =
        QStringLiteral("The other users' shared files together hold more than ") +
        QString::number(limit >> 20) +
        QStringLiteral(" MB of events, so these were not read and their events are not shown:\r\n") +
        paths.join(QStringLiteral("\r\n"));
    if (!firstTelling(QStringLiteral("peers over all")))
        return;
    Log().LogEvent(text);
    tell(text);
}
} // namespace

clsDbXml::PeerFileCache& clsDbXml::peerCache()
{
    if (!peerCache_)
        peerCache_ = std::make_unique<PeerFileCache>();
    return *peerCache_;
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
            return true;
        });
    if (result == SharedFolderFile::ReadResult::Read)
        keep(rest, true);
    else
        others.clear(); // a file not read to its end gives no events, as a whole read
    return result;
}

// The same, unless the file is still the one found holding the user's events alone (`alone`): that
// one holds no other users' events to keep, and is only looked at.
SharedFolderFile::ReadResult readOthersUnlessAlone(const QString& path, qint64 limit, const QString& owner,
                                                   const std::optional<FileIdentity>& alone,
                                                   QByteArray& others)
{
    if (alone && FileIdentity::Of(path) == *alone)
        return SharedFolderFile::ReadResult::Read;
    return readOthersOf(path, limit, owner, others);
}
} // namespace

bool clsDbXml::LoadOthersOfOwnFile(const QString& path, std::function<void()> lateThen)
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
    const std::optional<FileIdentity> alone = peerCache().OwnFileOfUserAlone(path);
    const auto take = [this, read, path, owner, limit] {
        Trap("LoadDB", kModule, [&] {
            fileDate_ = read->date;
            filename_ = path;
            startLoad();
            keepOthersOf(read->others, owner);
            SharedFolderFile::LogNotRead(read->result, path, limit);
        });
    };
    std::function<void()> late;
    if (lateThen)
        late = [alive = std::weak_ptr(alive_), take, lateThen] {
            if (!alive.lock())
                return;
            take();
            lateThen();
        };
    if (context_.ShareIO().Run(
            [read, path, limit, owner, alone] {
                read->date = SharedFolderFile::FileDate(path);
                read->result = readOthersUnlessAlone(path, limit, owner, alone, read->others);
            },
            late) != ShareWorker::Answer::InTime)
        return false;
    take();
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
            known.insert(it.key(), {it->size, it->modifiedNs, it->kept});
    return known;
}

bool clsDbXml::loadPeerFile(const QString& path, bool NoClear)
{
    const QString folder = Files().ExtractPath(path);
    SharedFolderState::Look look;
    if (!modZovSubs::ReachSharedFolder(context_, folder, look))
        return false;
    const auto known = knownPeerFiles();
    const auto k = known.constFind(path);
    auto peer = std::make_shared<SharedFolderRead::Peer>();
    const auto read = [peer, path, limit = context_.SharedFileLimit(),
                       was = k == known.constEnd() ? std::nullopt : std::optional(*k)] {
        *peer = SharedFolderRead::ReadPeer(path, limit, was);
    };
    if (context_.ShareIO(folder).Run(read) != ShareWorker::Answer::InTime) {
        modZovSubs::SharedFolderLost(context_, folder, SharedFolderState::Reach::NoAnswer);
        return false;
    }
    Trap("LoadDB", kModule, [&] {
        fileDate_ = peer->date;
        filename_ = path;
        if (!NoClear)
            startLoad();
        takePeerFile(path, *peer);
    });
    return true;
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

    // The events were made as the file was read; a part in which a field could not be read is
    // read here, so that each such field is told of in order.
    const qsizetype before = AllEvents.Count();
    qsizetype made = 0;
    qsizetype unmade = 0;
    for (const SharedFolderRead::Part& part : peer.parts) {
        made += qsizetype(part.events.size());
        unmade += part.bytes.size();
    }
    const HeapRoom room = roomForEvents(unmade);
    AllEvents.Reserve(before + made + (unmade > 0 ? EventFile::MostEventsIn(unmade) : 0));
    for (const SharedFolderRead::Part& part : peer.parts) {
        if (!part.bytes.isEmpty())
            readEvents(part.bytes);
        for (size_t i = 0; i < part.events.size(); ++i)
            keepEvent(part.events[i], owner, part.idNumbers[i]);
    }
    if (!peer.plainFile || peer.readBytes != peer.size)
        return true;
    PeerFileCache::Entry entry{peer.size, peer.modifiedNs, owner, layers, {}, {}, peer.kept};
    entry.events.reserve(size_t(AllEvents.Count() - before));
    entry.given.reserve(size_t(AllEvents.Count() - before));
    for (qsizetype i = before + 1; i <= AllEvents.Count(); ++i) {
        entry.events.push_back(*AllEvents.Item(i));
        entry.given.push_back(AllEvents.Item(i));
    }
    cache.byPath.insert(path, std::move(entry));
    return true;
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
    int osError = 0; // the system's reason for the failure
    // For a write that answers late, on the window thread: the events as they were written.
    std::optional<PeerFileCache::OwnFile> remembered;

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
            osError = SharedFolderFile::Writer::LastFailure();
        }
    }
};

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
    // A write that comes too late is made again by the next refresh, which finds it done: the
    // file it wrote is remembered with the events as they were written.
    const auto answer = context_.ShareIO().Run([write] { write->Do(); },
                                               [this, alive = std::weak_ptr(alive_), write] {
                                                   if (alive.lock())
                                                       takeLateWrite(*write);
                                               });
    if (answer != ShareWorker::Answer::InTime) {
        write->remembered = PeerFileCache::OwnFile{
            filename_, {}, std::make_shared<const std::vector<FieldsDigest>>(own.digests), own.usersAlone};
        context_.SharedState.SetOwnChangesWaiting(true);
        modZovSubs::SharedFolderLost(context_, Files().ExtractPath(filename_),
                                     SharedFolderState::Reach::NoAnswer);
        return false;
    }
    if (write->failure) {
        modZovSubs::SharedWriteRefused(context_, filename_, write->osError);
        std::rethrow_exception(write->failure);
    }
    if (write->entry != SharedFolderFile::Entry::Missing &&
        write->entry != SharedFolderFile::Entry::OwnFile) {
        reportRefusedSharedFile(filename_, write->entry);
        return false;
    }
    if (!write->unchanged)
        peerCache().RememberOwnFile(filename_,
                                    std::make_shared<const std::vector<FieldsDigest>>(std::move(own.digests)),
                                    write->written, own.usersAlone);
    return true;
}

// What a write of the user's file that answered late did: the log hears it, and the file written is
// remembered, so that the save that waited for it finds it done.
void clsDbXml::takeLateWrite(SharedWrite& write)
{
    Trap("SaveDB", kModule, [&] {
        if (write.failure)
            std::rethrow_exception(write.failure);
        if (write.unchanged || !write.remembered ||
            (write.entry != SharedFolderFile::Entry::Missing &&
             write.entry != SharedFolderFile::Entry::OwnFile))
            return;
        Log().LogEvent(QStringLiteral("The shared folder answered late: ") + write.path +
                       QStringLiteral(" written"));
        PeerFileCache::OwnFile& own = *write.remembered;
        peerCache().RememberOwnFile(own.path, std::move(own.events), write.written, own.usersAlone);
    });
}

bool clsDbXml::shareWritable()
{
    // Never into a folder that is not the share last read (a mount point left empty), nor beside a
    // job that a save's thread left on the share and that may still write this file: the user's
    // changes wait for it instead.
    SharedFolderState::Look look;
    const QString folder = Files().ExtractPath(filename_);
    const bool saveJobRuns = context_.SaveShareIO().Busy();
    if (saveJobRuns)
        modZovSubs::SharedFolderLost(context_, folder, SharedFolderState::Reach::NoAnswer);
    const bool reachable = !saveJobRuns && modZovSubs::ReachSharedFolder(context_, folder, look);
    // A user the list does not name shares nothing: the changes wait until it names the user again.
    const bool writable = reachable && !context_.SharedState.Unlisted(context_.Owner());
    context_.SharedState.SetOwnChangesWaiting(!writable);
    return writable;
}

// ---- the shared export of a save in the background

// What the window thread knew as the save began, and what the save's thread then did on the share
// through a worker of its own. The window thread touches none of it until the save's thread ended.
struct clsDbXml::ThreadExport
{
    QString owner;
    QString folder; // with a trailing "/"
    QString path;
    qint64 limit = 0;
    SharedFolderState state;
    std::optional<PeerFileCache::OwnFile> ownFile;
    const clsLayers* layers = nullptr;
    ShareWorker* worker = nullptr;
    clsDbXml* shared = nullptr;
    std::weak_ptr<bool> sharedAlive;

    // Set by the save's thread where it handed the write to the share: it wrote the file (or found
    // it holding the events), failed, or did not answer in time.
    bool ran = false;
    std::vector<EventPtr> toName; // the events the export names with their category
    PeerFileCache::Digests digests;
    std::shared_ptr<SharedWrite> write;
    ShareWorker::Answer answer = ShareWorker::Answer::Busy;
    // The shared store's files read again once the file was written, for the window thread to
    // take in; where that did not answer in time, the window thread reads them itself.
    std::shared_ptr<SharedFolderRead> reread;
    bool rereadInTime = false;

    // The folder, looked at on the worker, is the share last read.
    bool Reachable() const
    {
        auto look = std::make_shared<SharedFolderState::Look>();
        return worker->Run([look, at = folder, id = owner] { *look = SharedFolderState::LookAt(at, id); }) ==
                   ShareWorker::Answer::InTime &&
               state.Judge(folder, *look) == SharedFolderState::Reach::Reachable;
    }
    // The own file holds no other user's events: the one the last export left with the user's
    // alone, a missing one, or one whose read finds none.
    bool OfUserAlone() const
    {
        struct Read
        {
            SharedFolderFile::ReadResult result = SharedFolderFile::ReadResult::Failed;
            QByteArray others;
        };
        auto read = std::make_shared<Read>();
        const std::optional<FileIdentity> alone = ownFile ? ownFile->OfUserAlone(path) : std::nullopt;
        const auto answer = worker->Run([read, at = path, limit = limit, owner = owner, alone] {
            read->result = readOthersUnlessAlone(at, limit, owner, alone, read->others);
        });
        return answer == ShareWorker::Answer::InTime && read->others.isEmpty() &&
               (read->result == SharedFolderFile::ReadResult::Read ||
                read->result == SharedFolderFile::ReadResult::Missing);
    }
    // Every kept element holds once the finish has named its event with its category, as the
    // export names them; their digests are the file's.
    bool Holding(const ExportedElements& kept)
    {
        auto fileDigests = std::make_shared<std::vector<FieldsDigest>>();
        fileDigests->reserve(kept.elements.size());
        for (const ExportedElements::Element& element : kept.elements) {
            fileDigests->push_back(element.digest);
            if (element.named || !layers)
                continue;
            if (!sameText(layers->Layer(element.event->Layer()), element.layerName))
                return false;
            toName.push_back(element.event);
        }
        digests = std::move(fileDigests);
        return true;
    }
    void Write(const std::shared_ptr<ExportedElements>& kept)
    {
        write = std::make_shared<SharedWrite>();
        write->path = path;
        write->holding = ownFile ? ownFile->Holding(path, *digests) : std::nullopt;
        write->kept = kept;
        // For an answer that comes late, on the window thread: set before the job begins.
        write->remembered = PeerFileCache::OwnFile{path, {}, digests, true};
        answer = worker->Run([write = write] { write->Do(); },
                             [alive = sharedAlive, shared = shared, write = write] {
                                 if (alive.lock())
                                     shared->takeLateWrite(*write);
                             });
        ran = answer != ShareWorker::Answer::Busy;
    }
    void ReadAgain()
    {
        rereadInTime = worker->Run([read = reread] { read->Gather(); }) == ShareWorker::Answer::InTime;
    }
    // The write ended, and wrote the file or found it holding the events.
    bool Written() const
    {
        return ran && answer == ShareWorker::Answer::InTime && !write->failure &&
               (write->entry == SharedFolderFile::Entry::Missing ||
                write->entry == SharedFolderFile::Entry::OwnFile);
    }
};

std::shared_ptr<clsDbXml::ThreadExport> clsDbXml::planThreadExport()
{
    clsDbXml* shared = context_.SharedEvents.get();
    const QString owner = context_.Owner();
    const QString folder = Files().AddSlashIfMissing(context_.SharedFolder());
    const SharedFolderState& state = context_.SharedState;
    if (!IsEventsDB || !shared || owner.trimmed().isEmpty() || !state.ReadFrom(folder) || state.Outage() ||
        state.OwnChangesWaiting() || context_.ShareIO().Busy() || context_.SaveShareIO().Busy())
        return nullptr;
    auto plan = std::make_shared<ThreadExport>();
    plan->owner = owner;
    plan->folder = folder;
    plan->path = modZovSubs::OwnSharedPath(context_);
    plan->limit = context_.SharedFileLimit();
    plan->state = state;
    plan->ownFile = shared->peerCache().ownFile;
    plan->layers = context_.CategoryTable.get();
    plan->worker = &context_.SaveShareIO();
    plan->shared = shared;
    plan->sharedAlive = shared->alive_;
    plan->reread = std::make_shared<SharedFolderRead>();
    plan->reread->listFile = folder + QStringLiteral("ZovShared.ini");
    plan->reread->folder = Files().ExtractPath(plan->reread->listFile);
    plan->reread->owner = owner;
    plan->reread->limit = plan->limit;
    // A file whose cached events changed meanwhile is read again at the next refresh.
    plan->reread->known = shared->knownPeerFiles();
    return plan;
}

void clsDbXml::runThreadExport(ThreadExport& plan)
{
    try {
        if (exported_ && plan.Reachable() && plan.OfUserAlone() && plan.Holding(*exported_))
            plan.Write(exported_);
        // Not needed by the finish: let go here rather than on the window thread.
        if (plan.Written()) {
            plan.write->kept.reset();
            exported_.reset();
            plan.ReadAgain();
        }
    } catch (...) {
        // Whatever did not run is left to the finish's export, which reports its failures.
    }
}

bool clsDbXml::finishThreadExport(ThreadExport& plan)
{
    // A write that failed or was refused is made and reported again by the finish's export.
    if (!plan.ran || (plan.answer == ShareWorker::Answer::InTime && !plan.Written()))
        return false;
    if (context_.CategoryTable)
        for (const EventPtr& e : plan.toName)
            e->setSharedLayerName(context_.CategoryTable->Layer(e->Layer()));
    clsDbXml& shared = *context_.SharedEvents;
    const bool written = plan.answer == ShareWorker::Answer::InTime;
    context_.SharedState.SetOwnChangesWaiting(!written);
    if (!written)
        modZovSubs::SharedFolderLost(context_, Files().ExtractPath(plan.path),
                                     SharedFolderState::Reach::NoAnswer);
    else if (!plan.write->unchanged)
        shared.peerCache().RememberOwnFile(plan.path, plan.digests, plan.write->written, true);
    if (plan.rereadInTime)
        shared.takeRead(*plan.reread);
    else
        shared.LoadMultiple(plan.reread->listFile);
    return true;
}

bool clsDbXml::DatabaseChanged() const
{
    if (multiFile_) {
        if (fileList_.empty())
            return false;
        // Every refresh looks whether a folder out of reach is back; the list is refilled only then.
        const QString folder = Files().ExtractPath(fileList_.front()); // the user list's
        if (context_.SharedState.Outage()) {
            // Found away again: the outage goes on, and is told once it lasts.
            SharedFolderState::Look look;
            return modZovSubs::ReachSharedFolder(context_, folder, look);
        }
        // Dated on the share's worker: a share that hangs is an outage, not a frozen window.
        auto dates = std::make_shared<std::vector<OleDate>>();
        const auto answer = context_.ShareIO().Run([dates, files = fileList_] {
            for (const QString& file : files)
                dates->push_back(SharedFolderFile::FileDate(file));
        });
        if (answer != ShareWorker::Answer::InTime) {
            modZovSubs::SharedFolderLost(context_, folder, SharedFolderState::Reach::NoAnswer);
            return false;
        }
        return *dates != dateList_;
    }
    return Files().FileDate(filename_) != fileDate_;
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
    keepLastPeers();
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
    bool good = false;
    Trap("LoadMultiple", kModule, [&] {
        const QString owner = context_.Owner();
        const QString ownFile = Files().AddSlashIfMissing(context_.SharedFolder()) +
                                QStringLiteral("Shared_") + owner + QStringLiteral(".xml");
        startMultiple(read.listFile);
        dateList_.push_back(read.listDate);
        if (!userListRead(read)) {
            // Out of reach: the peers' events last read stay, with their alarms.
            keepLastPeers();
            return;
        }
        noteListed(read);
        // Instead of emptying the store: the peers' events it holds (or kept aside) are taken
        // back file by file while their files stay as they were, and the rest dropped.
        peerCache().TakeBack(AllEvents);
        QStringList skipped;
        QStringList overAll;
        SharedFolderFile::ForEachPeer(
            Cp1252::Decode(read.list), *read.listing, owner, [&](const QString& path, bool present) {
                const auto peer = read.peers.constFind(path);
                fileList_.push_back(path);
                dateList_.push_back(present && peer != read.peers.constEnd() ? peer->date : OleDate());
                if (!present || peer == read.peers.constEnd())
                    return;
                if (peer->overAll) {
                    overAll << path;
                    return;
                }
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
        reportPeersOverAll(overAll, SharedFolderRead::AllPeersLimit(read.limit));
        Log().LogEvent(QStringLiteral("Setting Database filename to Shared_") + owner +
                       QStringLiteral(".xml"));
        // Each peer's load set it to that peer's file.
        filename_ = ownFile;
        good = true;
    });
    peerCache().EndTakingBack(AllEvents);
    if (good)
        Trap("LoadMultiple", kModule, [&] { keepPeersCopy(read); });
}

namespace {
// What tells the peers' files of a load apart from another load's: their paths, sizes and dates,
// in any order, with the owner and the category names they were read with.
size_t peersSignature(const SharedFolderRead& read, const QStringList& layers)
{
    size_t sum = qHashMulti(0x5e77, read.owner, layers);
    for (auto it = read.peers.cbegin(); it != read.peers.cend(); ++it)
        sum += qHashMulti(0, it.key(), it->plainFile, it->size, it->modifiedNs);
    return sum;
}
} // namespace

void clsDbXml::keepPeersCopy(const SharedFolderRead& read)
{
    const QString copy = context_.LastPeersFile();
    const size_t signature = peersSignature(read, peerLayers());
    peersSeen_ = true;
    if (copy.isEmpty() || (peersCopied_ && signature == peersSignature_))
        return;
    // Most starts find the same peers' events as the last run kept: the copy is not written again,
    // for the write's flush to the disk waits behind the start's own save of the events.
    const QByteArray bytes = FileBytes();
    if (!SharedFolderFile::FileHolds(copy, bytes))
        WriteWholeFile(copy, bytes, Readers::OwnerOnly);
    peersCopied_ = true;
    peersSignature_ = signature;
}

void clsDbXml::keepLastPeers()
{
    peerCache().KeepAll(AllEvents);
    // A start while the folder is away shows the peers' events of the last run's good load, so
    // that their alarms fire; once, and only for the folder that load read.
    const QString copy = context_.LastPeersFile();
    if (peersSeen_ || AllEvents.Count() > 0 || copy.isEmpty() ||
        !context_.SharedState.ReadFrom(context_.SharedFolder()))
        return;
    peersSeen_ = true;
    QFile file(copy);
    if (!file.open(QIODevice::ReadOnly))
        return;
    readEvents(file.readAll());
    indexDirty_ = true;
    Log().LogEvent(QStringLiteral("Other users' events of the last load of the shared folder, kept in ") +
                   copy + QStringLiteral(": ") + QString::number(AllEvents.Count()));
}

void clsDbXml::noteListed(const SharedFolderRead& read)
{
    // Without a list there is no one to name; a list that does not name the user shares nothing
    // of the user's.
    if (read.listResult != SharedFolderFile::ReadResult::Read || read.owner.trimmed().isEmpty())
        return;
    bool listed = false;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : Cp1252::Decode(read.list).split(lineEnd))
        listed = listed || Text().StringsEqual(Text().TrimcTrim(line), read.owner);
    modZovSubs::SharedListNames(context_, read.listFile, read.owner, listed);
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
