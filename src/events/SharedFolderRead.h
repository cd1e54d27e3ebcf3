#pragma once
#include "SharedFolderFile.h"
#include "SharedFolderState.h"
#include "runtime/OleDate.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <limits>
#include <optional>

// One read of the shared folder, gathered on the share's worker: how the folder looks, the user
// list, and each listed peer's file seen without following a link, with its bytes where it
// changed since the last load. File-system work alone, so that a share that hangs holds the worker
// and not the window; the store takes it in on the window thread.
struct SharedFolderRead
{
    // A peer's file as the last load read it.
    struct Known
    {
        qint64 size = 0;
        qint64 modifiedNs = 0;
    };
    struct Peer
    {
        OleDate date;
        bool plainFile = false;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool read = false; // the bytes were read: the file is not the one known
        SharedFolderFile::ReadResult result = SharedFolderFile::ReadResult::Failed;
        QByteArray bytes;
        QString skipped;      // the line for a file that is no plain file (SkippedPeerFile)
        bool overAll = false; // not read: the files before it took up what all peers' files may hold
    };
    // Sees one peer's file, reading its bytes unless it is the one known, within the limit and
    // within the bytes `left` of what all peers' files may hold together.
    static Peer ReadPeer(const QString& path, qint64 limit, const std::optional<Known>& known,
                         qint64 left = std::numeric_limits<qint64>::max());
    // What all peers' files of one load may hold together, for a limit of one file.
    static qint64 AllPeersLimit(qint64 limit);

    // Given before the read.
    QString listFile;
    QString folder;
    QString owner;
    qint64 limit = 0;
    QHash<QString, Known> known;

    // Found by the read.
    SharedFolderState::Look look;
    OleDate listDate;
    SharedFolderFile::ReadResult listResult = SharedFolderFile::ReadResult::Failed;
    QByteArray list;
    std::optional<SharedFolderFile::FolderIndex> listing; // unless the list's read failed
    QHash<QString, Peer> peers;                           // by the path the listing found

    // On the worker: the folder, the list, then every file the list names.
    void Gather();
};
