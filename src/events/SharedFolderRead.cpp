#include "SharedFolderRead.h"

#include "EventFileReader.h"
#include "ShareCalls.h"
#include "clsEvent.h"

#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedText.h"
#include "modEventCommands.h"
#include "runtime/Cp1252.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <sys/stat.h>

qint64 SharedFolderRead::AllPeersLimit(qint64 limit)
{
    // Two files at the limit: 512 MB at the usual limit of 256 MB.
    return 2 * limit;
}

namespace {
constexpr qsizetype kPieceBytes = 1 << 20;
// A closing event tag's length less one: a tag that a piece ends in the middle of is found with the
// next piece.
constexpr qsizetype kTagTail = 7;

// What an event counts for: the bytes of its element from its first field on, where all it holds
// lies (the bytes between elements, a sparse file's zeros, count nothing), and never less than an
// element with every text empty, whose object the program holds all the same.
qint64 eventCost(const EventFile::EventCut& cut)
{
    constexpr qint64 kSmallestEvent = 768;
    qsizetype first = cut.end - cut.from;
    for (const qsizetype open : cut.tags.open)
        if (open >= 0)
            first = std::min(first, open);
    return std::max<qint64>(kSmallestEvent, cut.end - cut.from - first);
}

// A peer's file read a piece at a time: the events of each run of whole event elements are made
// as they come, and only they are kept, counted in `peer.kept` (eventCost); the bytes around them
// are let go. False once the events take more than `left`.
class EventsOfPeer
{
public:
    EventsOfPeer(SharedFolderRead::Peer& peer, qint64 left) : peer_(peer), left_(left) {}

    bool Take(QByteArrayView piece)
    {
        qsizetype searchFrom = std::max<qsizetype>(0, rest_.size() - kTagTail);
        rest_.append(piece);
        searchFrom = std::max<qsizetype>(0, searchFrom - dropUntagged());
        if (EventFile::LastEventEnd(QByteArrayView(rest_).sliced(searchFrom)) >= 0)
            make(false);
        return peer_.kept <= left_;
    }
    bool End()
    {
        make(true);
        rest_.clear();
        return peer_.kept <= left_;
    }

private:
    // Bytes before the next "<" are in no tag and no value: they go, and this says how many.
    qsizetype dropUntagged()
    {
        qsizetype tag = rest_.indexOf('<');
        tag = tag < 0 ? rest_.size() : tag;
        rest_.remove(0, tag);
        return tag;
    }

    void make(bool atEnd)
    {
        const qsizetype used = EventFile::CutEvents(rest_, atEnd, cuts_);
        if (cuts_.empty()) {
            rest_.remove(0, used);
            return;
        }
        SharedFolderRead::Part part;
        if (EventFile::MakeCutEvents(rest_, cuts_, part.events, EventFile::FieldFailure::Thrown,
                                     &part.idNumbers)) {
            for (const EventFile::EventCut& cut : cuts_)
                peer_.kept += eventCost(cut);
        } else {
            part = {};
            part.bytes = rest_.first(used);
            peer_.kept += used;
        }
        peer_.parts.push_back(std::move(part));
        rest_.remove(0, used);
        dropUntagged();
    }

    SharedFolderRead::Peer& peer_;
    const qint64 left_;
    QByteArray rest_; // what follows the last closing event tag read
    std::vector<EventFile::EventCut> cuts_;
};

// Reads the file's events into `peer`; a file not read to its end keeps none, as one over `left`.
void readEvents(const QString& path, qint64 limit, qint64 left, SharedFolderRead::Peer& peer)
{
    EventsOfPeer events(peer, left);
    peer.result = SharedFolderFile::ReadPeerFilePieces(path, limit, kPieceBytes, [&](QByteArrayView piece) {
        peer.readBytes += piece.size();
        return events.Take(piece);
    });
    if (peer.result == SharedFolderFile::ReadResult::Read && !events.End())
        peer.result = SharedFolderFile::ReadResult::Failed;
    if (peer.kept > left) {
        peer.overAll = true;
        peer.result = SharedFolderFile::ReadResult::Failed;
    }
    if (peer.result != SharedFolderFile::ReadResult::Read) {
        peer.parts.clear();
        peer.kept = 0;
    }
}
} // namespace

SharedFolderRead::Peer SharedFolderRead::ReadPeer(const QString& path, qint64 limit,
                                                  const std::optional<Known>& known, qint64 left)
{
    Peer peer;
    struct stat st;
    peer.plainFile = ShareCalls::Lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
    if (peer.plainFile) {
        peer.size = qint64(st.st_size);
        peer.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    peer.date = SharedFolderFile::FileDate(path);
    peer.skipped = SharedFolderFile::SkippedPeerFile(path);
    const bool same =
        peer.plainFile && known && known->size == peer.size && known->modifiedNs == peer.modifiedNs;
    if (same && peer.size <= limit) {
        peer.kept = known->kept;
        peer.overAll = peer.kept > left;
        return peer;
    }
    peer.read = true;
    readEvents(path, limit, left, peer);
    return peer;
}

void SharedFolderRead::Gather()
{
    look = SharedFolderState::LookAt(folder, owner);
    listDate = SharedFolderFile::FileDate(listFile);
    listResult = SharedFolderFile::ReadPeerFile(listFile, limit, list);
    // A list that is missing or not read names nobody, but the folder is listed all the same.
    if (listResult == SharedFolderFile::ReadResult::Failed)
        return;
    listing.emplace(folder);
    // The names the window thread's walk of the list will take (SharedFolderFile::ForEachPeer).
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    int names = 0;
    qint64 left = AllPeersLimit(limit);
    for (const QString& line : Cp1252::Decode(list).split(lineEnd)) {
        if (Text().TrimcTrim(line).isEmpty())
            continue;
        if (++names > SharedFolderFile::kMostUserNames)
            break;
        if (!modZovSubs::IsSafeUserID(line) || Text().StringsEqual(line, owner))
            continue;
        const QString name = QStringLiteral("Shared_") + line + QStringLiteral(".xml");
        const QString path = listing->Find(name);
        if (!listing->Contains(name) || peers.contains(path))
            continue;
        const auto k = known.constFind(path);
        const Peer& peer = *peers.insert(
            path, ReadPeer(path, limit, k == known.constEnd() ? std::nullopt : std::optional(*k), left));
        // Kept or read, the file's events are held while the program runs.
        if (!peer.overAll && peer.plainFile &&
            (!peer.read || peer.result == SharedFolderFile::ReadResult::Read))
            left -= std::min(left, peer.kept);
    }
}
