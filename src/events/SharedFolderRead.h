#pragma once
#include "SharedFolderFile.h"
#include "SharedFolderState.h"
#include "runtime/OleDate.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class clsEvent;

// One read of the shared folder, gathered on the share's worker: how the folder looks, the user
// list, and each listed peer's file seen without following a link, with its events where it
// changed since the last load. File-system work alone, so that a share that hangs holds the worker
// and not the window; the store takes it in on the window thread.
struct SharedFolderRead
{
    // A peer's file as the last load read it.
    struct Known
    {
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 kept = 0; // what its events took (Peer::kept)
    };
    // Events of a peer's file in the file's order, made as it was read. A part in which a field
    // could not be read keeps its bytes instead, for a reading that tells of each such field.
    struct Part
    {
        std::vector<std::shared_ptr<clsEvent>> events;
        std::vector<qint32> idNumbers; // EventIdIndex::NumberOf each event's ID
        QByteArray bytes;              // when the events were not made
    };
    struct Peer
    {
        OleDate date;
        bool plainFile = false;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool read = false; // the file was read: it is not the one known
        SharedFolderFile::ReadResult result = SharedFolderFile::ReadResult::Failed;
        std::vector<Part> parts; // none unless the result is Read
        qint64 readBytes = 0;    // how many of the file's bytes were read
        // The bytes of its events' elements, what the file costs: the bytes between them (a sparse
        // file's zeros) are read and let go.
        qint64 kept = 0;
        QString skipped;      // the line for a file that is no plain file (SkippedPeerFile)
        bool overAll = false; // not kept: the files before it took up what all peers' files may hold
    };
    // Sees one peer's file, reading it a piece at a time and keeping its events unless it is the
    // one known, within the limit of one file and the `left` of what all peers' events may take
    // together.
    static Peer ReadPeer(const QString& path, qint64 limit, const std::optional<Known>& known,
                         qint64 left = std::numeric_limits<qint64>::max());
    // What all peers' events of one load may take together, for a limit of one file.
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
