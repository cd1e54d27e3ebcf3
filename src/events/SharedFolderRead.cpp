#include "SharedFolderRead.h"

#include "ShareCalls.h"

#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedText.h"
#include "modEventCommands.h"
#include "runtime/Cp1252.h"

#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>

SharedFolderRead::Peer SharedFolderRead::ReadPeer(const QString& path, qint64 limit,
                                                  const std::optional<Known>& known)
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
    if (same && peer.size <= limit)
        return peer;
    peer.read = true;
    peer.result = SharedFolderFile::ReadPeerFile(path, limit, peer.bytes);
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
        peers.insert(path, ReadPeer(path, limit, k == known.constEnd() ? std::nullopt : std::optional(*k)));
    }
}
