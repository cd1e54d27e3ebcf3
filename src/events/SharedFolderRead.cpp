#include "SharedFolderRead.h"

#include "ShareCalls.h"

#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedText.h"
#include "modEventCommands.h"
#include "runtime/Cp1252.h"

#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>

qint64 SharedFolderRead::AllPeersLimit(qint64 limit)
{
    // Two files at the limit: 512 MB at the usual limit of 256 MB.
    return 2 * limit;
}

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
    if (same && peer.size <= limit && peer.size <= left)
        return peer;
    if (peer.plainFile && peer.size > left && peer.size <= limit) {
        peer.overAll = true;
        return peer;
    }
    peer.read = true;
    peer.result = SharedFolderFile::ReadPeerFile(path, std::min(limit, left), peer.bytes);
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
            left -= std::min(left, peer.read ? qint64(peer.bytes.size()) : peer.size);
    }
}
