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
#include <array>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {
using SharedFolderFile::ReadResult;

// The log names the reading as it names an event store's.
const char* kStoreModule = "clsDbXml";
constexpr qsizetype kPieceBytes = 1 << 20;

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
    if (answered) {
        readLocal(taker);
        takeShared(*answered, taker);
        return;
    }
    const SharedStart shared = startShared();
    try {
        readLocal(taker);
    } catch (...) {
        ctx_.ShareIO().Wait();
        throw;
    }
    if (shared.read)
        takeShared(shared, taker, late);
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

// A whole file's bytes, cut a megabyte at a time on a thread of its own, a piece ahead of the
// events made from them; an event longer than a piece widens the piece until it fits. The cuts'
// vectors go from piece to piece (and file to file through `spares`), so they grow only once.
void MonthEvents::takeBytes(QByteArrayView bytes, bool peer, CutSpares& spares, Taker& taker) const
{
    struct Piece
    {
        qsizetype from = 0;
        qsizetype size = 0;
        bool atEnd = true;
        qsizetype used = 0;
        std::vector<EventFile::EventCut> cuts;
    };
    const auto cut = [bytes](qsizetype from, qsizetype size, std::vector<EventFile::EventCut> cuts) {
        cuts.clear();
        Piece piece{from, size, bytes.size() - from <= size, 0, std::move(cuts)};
        piece.used = EventFile::CutEvents(piece.atEnd ? bytes.sliced(from) : bytes.sliced(from, size),
                                          piece.atEnd, piece.cuts);
        return piece;
    };
    EventFile::RepeatedTexts repeated;
    Piece piece = cut(0, kPieceBytes, std::move(spares[0]));
    for (;;) {
        std::future<Piece> next;
        if (!piece.atEnd)
            next = std::async(std::launch::async, cut, piece.from + piece.used,
                              piece.used > 0 ? kPieceBytes : piece.size * 2, std::move(spares[1]));
        const QByteArrayView window =
            piece.atEnd ? bytes.sliced(piece.from) : bytes.sliced(piece.from, piece.size);
        takeEvents(window, piece.cuts, repeated, owner_, peer, taker);
        if (!next.valid()) {
            spares[0] = std::move(piece.cuts);
            return;
        }
        spares[1] = std::move(piece.cuts);
        piece = next.get();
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
    const auto answer = ctx_.ShareIO().Start([read] { read->Gather(); });
    return {read, answer};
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
        answer = ctx_.ShareIO().Wait(answered);
    if (answer == ShareWorker::Answer::InTime) {
        takeShared(*read, taker);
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
void MonthEvents::takeShared(const SharedFolderRead& read, Taker& taker) const
{
    CutSpares spares;
    Trap("LoadMultiple", kStoreModule, [&] {
        SharedFolderFile::LogNotRead(read.listResult, read.listFile, read.limit);
        if (read.listing)
            SharedFolderFile::ForEachPeer(
                Cp1252::Decode(read.list), *read.listing, owner_, [&](const QString& path, bool present) {
                    const auto peer = read.peers.constFind(path);
                    if (!present || peer == read.peers.constEnd())
                        return;
                    if (peer->result != ReadResult::Read) {
                        SharedFolderFile::LogNotRead(peer->result, path, read.limit);
                        return;
                    }
                    taker.FileBegins();
                    try {
                        takeBytes(peer->bytes, true, spares, taker);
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
