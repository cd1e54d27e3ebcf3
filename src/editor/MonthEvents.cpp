// The month view's events: the local store's (or file's), then the shared folder's, one at a time.
#include "MonthEvents.h"

#include "events/AppContext.h"
#include "events/EventFileReader.h"
#include "events/ReadAhead.h"
#include "events/ShareWorker.h"
#include "events/SharedFolderFile.h"
#include "events/SharedFolderRead.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Cp1252.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <deque>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {
using SharedFolderFile::ReadResult;

// The log names the reading as it names an event store's.
const char* kStoreModule = "clsDbXml";
constexpr qsizetype kPieceBytes = 1 << 20;
constexpr qsizetype kFirstPieceBytes = 128 << 10;
constexpr size_t kPiecesAhead = 3;

// Where the piece from `from` ends: just after the last closing event tag in its first `size`
// bytes, the size doubled until there is one, or at the end.
qsizetype pieceEnd(QByteArrayView bytes, qsizetype from, qsizetype size)
{
    for (;; size *= 2) {
        if (bytes.size() - from <= size)
            return bytes.size();
        const qsizetype end = EventFile::LastEventEnd(bytes.sliced(from, size));
        if (end > 0)
            return from + end;
    }
}

std::vector<EventFile::EventCut> takeSpare(std::vector<std::vector<EventFile::EventCut>>& spares)
{
    if (spares.empty())
        return {};
    std::vector<EventFile::EventCut> spare = std::move(spares.back());
    spares.pop_back();
    return spare;
}

void logLoadFailure(const std::exception& e)
{
    Log().LogError(AsRuntimeError(e), QStringLiteral("LoadDB"), QString::fromLatin1(kStoreModule));
}

// Hands on the live events of the cut pieces of `bytes`, each with the user as its owner where it
// names none; a peer's events shared with named users only go to those users.
void takeEvents(QByteArrayView bytes, const std::vector<EventFile::EventCut>& cuts,
                EventFile::RepeatedTexts& repeated, const QString& owner, bool peer,
                MonthEvents::Taker& taker)
{
    for (const EventFile::EventCut& cut : cuts) {
        const auto e =
            EventFile::EventFromTags(bytes.sliced(cut.from, cut.end - cut.from), cut.tags, repeated);
        if (e->Owner() == QLatin1String("Single") || e->Owner().isEmpty())
            e->setOwner(owner);
        if (e->Deleted || (peer && e->ShareWithSpecific && !e->NameInShared(owner)))
            continue;
        taker.Take(*e);
    }
}

// The same for a peer's events made as its file was read, which stay as they were made: the
// answer of a share may be shown again.
void takeMadeEvents(const std::vector<std::shared_ptr<clsEvent>>& events, const QString& owner,
                    MonthEvents::Taker& taker)
{
    for (const auto& e : events) {
        if (e->Deleted || (e->ShareWithSpecific && !e->NameInShared(owner)))
            continue;
        if (!e->Owner().isEmpty() && e->Owner() != QLatin1String("Single")) {
            taker.Take(*e);
            continue;
        }
        clsEvent owned(*e);
        owned.setOwner(owner);
        taker.Take(owned);
    }
}
} // namespace

void MonthEvents::Taker::TakeStore(const Collection<std::shared_ptr<clsEvent>>& events)
{
    for (const auto& e : events)
        if (!e->Deleted)
            Take(*e);
}

MonthEvents::MonthEvents(AppContext& context) : ctx_(context), owner_(context.Owner()) {}

// The shared folder is read on the share's worker while this thread takes the local events.
void MonthEvents::Read(Taker& taker, const SharedAnswer& answered,
                       const std::function<void(SharedAnswer)>& late) const
{
    // A late answer of a folder the user has left since is not shown.
    if (answered && sameFolder(answered->folder, ctx_.SharedFolder())) {
        readLocal(taker);
        Cutting cutting;
        if (usable(*answered))
            takeShared(*answered, taker, cutting);
        else
            takeSharedStore(taker);
        return;
    }
    const SharedStart shared = startShared();
    try {
        readLocal(taker);
    } catch (...) {
        if (shared.worker)
            shared.worker->Wait();
        throw;
    }
    if (!shared.read)
        return;
    takeShared(shared, taker, late);
    letGo(shared.read, shared.cutting);
}

// The peers' bytes and the cuts' vectors were made on other threads, in their heaps: freed here,
// those heaps would be trimmed on this thread. A thread of their own lets them go.
void MonthEvents::letGo(std::shared_ptr<SharedFolderRead> read, std::shared_ptr<Cutting> cutting)
{
    std::thread([read = std::move(read), cutting = std::move(cutting)] {}).detach();
}

// Read a megabyte ahead on a thread of its own, which also finds each piece's events; a peer's
// file read past `limit` ends the reading with a failure.
void MonthEvents::readEvents(int fd, qint64 limit, bool peer, Taker& taker) const
{
    std::array<std::vector<EventFile::EventCut>, 2> cuts;
    ReadAhead ahead(fd, kPieceBytes, [&cuts, fd, limit](QByteArrayView bytes, bool atEnd, int slot) {
        if (::lseek(fd, 0, SEEK_CUR) > limit)
            throw std::length_error("larger than the limit");
        return EventFile::CutEvents(bytes, atEnd, cuts[size_t(slot)]);
    });
    EventFile::RepeatedTexts repeated;
    while (const auto piece = ahead.Next())
        takeEvents(piece->bytes, cuts[size_t(piece->slot)], repeated, owner_, peer, taker);
}

// A whole file's bytes in pieces that each end just after a closing event tag, where the reading
// of the whole file cuts its events too: a few pieces are cut at once on threads of their own,
// ahead of the events made from them. The first piece is small and each after it twice the one
// before up to a megabyte, so that the events are taken from the start while the rest is cut; a
// piece without a closing tag widens until it has one. The cuts' vectors go from piece to piece
// and file to file through `cutting`, so they grow only once.
void MonthEvents::takeBytes(QByteArrayView bytes, bool peer, Cutting& cutting, Taker& taker) const
{
    std::deque<std::future<CutPiece>> ahead;
    qsizetype from = 0;
    qsizetype size = kFirstPieceBytes;
    const auto cutNext = [&] {
        const qsizetype end = pieceEnd(bytes, from, size);
        ahead.push_back(std::async(std::launch::async, cutPiece, bytes.sliced(from, end - from),
                                   end == bytes.size(), takeSpare(cutting.spares)));
        from = end;
        size = std::min(size * 2, kPieceBytes);
    };
    while (from < bytes.size() && ahead.size() < kPiecesAhead)
        cutNext();
    EventFile::RepeatedTexts repeated;
    while (!ahead.empty()) {
        CutPiece piece = ahead.front().get();
        ahead.pop_front();
        if (from < bytes.size())
            cutNext();
        takeEvents(piece.bytes, piece.cuts, repeated, owner_, peer, taker);
        cutting.spares.push_back(std::move(piece.cuts));
    }
}

// A peer's file as the share's worker read it: its events made there, and the parts in which a
// field could not be read cut and made here, so that each such field is told of in order.
void MonthEvents::takeParts(const std::vector<SharedFolderRead::Part>& parts, Cutting& cutting,
                            Taker& taker) const
{
    for (const SharedFolderRead::Part& part : parts) {
        if (!part.bytes.isEmpty())
            takeBytes(part.bytes, true, cutting, taker);
        takeMadeEvents(part.events, owner_, taker);
    }
}

void MonthEvents::readLocal(Taker& taker) const
{
    if (takeLocalStore(taker))
        return;
    const QString& path = ctx_.LocalEventsFile;
    QFile file(path);
    if (!Files().FileExists(path) || !file.open(QIODevice::ReadOnly))
        return;
    taker.FileBegins();
    try {
        readEvents(file.handle(), std::numeric_limits<qint64>::max(), false, taker);
    } catch (const std::exception& e) {
        taker.FileDropped();
        logLoadFailure(e);
    }
}

// The local store holds the file's events as the program last saved them, or newer: reading a
// large file again would keep the window waiting.
bool MonthEvents::takeLocalStore(Taker& taker) const
{
    const clsDbXml* store = ctx_.LocalEvents.get();
    if (!store || store->DBFilename().isEmpty() || store->DBFilename() != ctx_.LocalEventsFile)
        return false;
    taker.TakeStore(store->AllEvents);
    return true;
}

// The shared folder's read, begun on the share's worker as the shared store's load reads it; none
// where the folder is not known or the worker is busy.
MonthEvents::SharedStart MonthEvents::startShared() const
{
    auto read = std::make_shared<SharedFolderRead>();
    if (!Trap("LoadMultiple", kStoreModule, [&] {
            read->folder = ctx_.SharedFolder();
            read->listFile = Files().AddSlashIfMissing(read->folder) + QStringLiteral("ZovShared.ini");
            read->owner = owner_;
            read->limit = ctx_.SharedFileLimit();
        }))
        return {};
    auto cutting = std::make_shared<Cutting>();
    // A folder judged out of reach is not read again here; the refresh looks for its return.
    if (ctx_.SharedState.Outage())
        return {read, ShareWorker::Answer::Busy, cutting, nullptr};
    ShareWorker& worker = ctx_.ShareIO(read->folder);
    const auto answer = worker.Start([read] { read->Gather(); });
    return {read, answer, cutting, &worker};
}

bool MonthEvents::sameFolder(const QString& one, const QString& other)
{
    return Files().AddSlashIfMissing(one) == Files().AddSlashIfMissing(other);
}

// Whether the folder read is the share the shared store last loaded, by the outage's judgement,
// with a user list that could be read; the log says why not.
bool MonthEvents::usable(const SharedFolderRead& read) const
{
    SharedFolderState::Reach reach = ctx_.SharedState.Judge(read.folder, read.look);
    if (reach == SharedFolderState::Reach::Reachable && read.listResult == ReadResult::Failed)
        reach = SharedFolderState::Reach::Unreadable;
    if (reach == SharedFolderState::Reach::Reachable)
        return true;
    Trap("LoadMultiple", kStoreModule, [&] {
        Log().LogEvent(QStringLiteral("The shared folder ") + read.folder +
                       QStringLiteral(" cannot be reached: ") + SharedFolderState::Describe(reach) +
                       QStringLiteral("; the month shows the shared events last read"));
    });
    return false;
}

MonthEvents::CutPiece MonthEvents::cutPiece(QByteArrayView bytes, bool atEnd,
                                            std::vector<EventFile::EventCut> cuts)
{
    EventFile::CutEvents(bytes, atEnd, cuts);
    return {bytes, std::move(cuts)};
}

// Waits for the read begun by startShared; a share that hangs shows the peers' events the shared
// store last loaded.
void MonthEvents::takeShared(const SharedStart& shared, Taker& taker,
                             const std::function<void(SharedAnswer)>& late) const
{
    const auto& read = shared.read;
    std::function<void()> answered;
    if (late)
        answered = [late, read] { late(read); };
    auto answer = shared.answer;
    if (answer == ShareWorker::Answer::Working)
        answer = shared.worker->Wait(answered);
    if (answer == ShareWorker::Answer::InTime) {
        if (usable(*read))
            takeShared(*read, taker, *shared.cutting);
        else
            takeSharedStore(taker);
        return;
    }
    if (!shared.worker) {
        Trap("LoadMultiple", kStoreModule, [&] {
            Log().LogEvent(QStringLiteral("The shared folder ") + read->folder +
                           QStringLiteral(" cannot be reached; the month shows the shared events last read"));
        });
        takeSharedStore(taker);
        return;
    }
    Trap("LoadMultiple", kStoreModule, [&] {
        Log().LogEvent(QStringLiteral("The shared folder did not answer in time: ") + read->folder +
                       QStringLiteral("; the month shows the shared events last read"));
        takeSharedStore(taker);
    });
}

// The user list names the other users; the user's own name and names that are no safe file name
// are passed over. A file that was larger than the limit, or could not be read to its end, gives
// no events.
void MonthEvents::takeShared(const SharedFolderRead& read, Taker& taker, Cutting& cutting) const
{
    Trap("LoadMultiple", kStoreModule, [&] {
        SharedFolderFile::LogNotRead(read.listResult, read.listFile, read.limit);
        if (read.listing)
            SharedFolderFile::ForEachPeer(
                Cp1252::Decode(read.list), *read.listing, owner_, [&](const QString& path, bool present) {
                    const auto peer = read.peers.constFind(path);
                    if (!present || peer == read.peers.constEnd() || peer->overAll)
                        return;
                    if (peer->result != ReadResult::Read) {
                        SharedFolderFile::LogNotRead(peer->result, path, read.limit);
                        return;
                    }
                    taker.FileBegins();
                    try {
                        takeParts(peer->parts, cutting, taker);
                    } catch (const std::exception&) {
                        taker.FileDropped();
                        SharedFolderFile::LogNotRead(ReadResult::Failed, path, read.limit);
                    }
                });
        Log().LogEvent(QStringLiteral("Setting Database filename to Shared_") + owner_ +
                       QStringLiteral(".xml"));
    });
}

// The shared store keeps the peers' live events that the user may see, as their files were last
// read.
void MonthEvents::takeSharedStore(Taker& taker) const
{
    if (!ctx_.SharedEvents)
        return;
    for (const auto& e : ctx_.SharedEvents->AllEvents)
        if (!e->Deleted)
            taker.Take(*e);
}
