#pragma once
#include "runtime/OleDate.h"
#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

// Files in the shared folder, which is other users' ground: the user's own file is written
// beside and renamed, never through a link and never over another user's file; peers' files are
// read without following links and only up to a size limit; the folder is listed once per load.
namespace SharedFolderFile {

// A file as seen without following a link: a file written again or replaced shows another one.
struct Identity
{
    bool plainFile = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    // Of what lstat gave; only a plain file has the rest.
    static Identity Of(const struct stat& st);
    // Of the file at `path` as it is now; none when no plain file is there.
    static Identity Of(const QString& path);
    friend bool operator==(const Identity&, const Identity&) = default;
};

// What a path holds, seen without following a link. A plain file is the user's own when its owner
// is the user, or when it holds the bytes the program last wrote there: a share may show the user's
// files under another owner (NFS's nobody, sshfs with idmap=user, CIFS without uid=), but another
// user's file under the user's name has other bytes.
enum class Entry { Missing, OwnFile, Link, ForeignFile, NotAFile };
Entry Inspect(const QString& path);
// The reason a file of that kind is left alone, for the log and the user ("a symbolic link").
QString Describe(Entry entry);

// The user whose files may be replaced: the process's own, unless a test names another one.
uid_t OwnUser();
void SetOwnUserForTest(std::optional<uid_t> user);

// The file in the user's folder that keeps what the program last wrote to the user's file in each
// shared folder; empty until the start-up names the user's folder, and then no file is recognised
// by its bytes.
QString WrittenRecord();

// Whether the writer may use files without a name; tests turn them off to see the named ones.
void SetUnnamedFilesForTest(bool allowed);

// Writes the user's own file as a new file beside it (created afresh, never opened through a
// link), then renames it over the old one. The new file has no name until Commit where the file
// system allows, so that a program ended while writing leaves nothing in other users' ground;
// elsewhere it is a hidden name that RemoveLeftovers knows. Nothing replaces the old file until
// Commit; a writer dropped before that removes its new file. Raises RuntimeError (61 disk full,
// 75 access, 76 missing folder) when the file was not written. Each writer first removes the copies
// an earlier one left (RemoveLeftovers), and keeps what it wrote in WrittenRecord().
class Writer
{
public:
    // The system's error number of the last failure a writer raised on this thread (0 for one
    // that had none): the reason a share refused the write, in its own terms.
    static int LastFailure();

    explicit Writer(const QString& path);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void Write(QByteArrayView bytes);
    void Commit();
    // The hash that tells the user's file by its bytes: quick enough to take as the bytes go.
    static constexpr QCryptographicHash::Algorithm kHash = QCryptographicHash::Blake2b_256;

private:
    void discard();

    QString path_;
    QByteArray temp_; // the new file's name; empty while it has none
    int fd_ = -1;
    QCryptographicHash hash_{kHash}; // of the bytes written, as they go
    qint64 written_ = 0;
    qint64 unsynced_ = 0; // written since the last sync
};

// Writes the folder's user list, a file every user of the folder writes: a new file beside it under
// a hidden name, readable by all, synced and renamed over the plain file there (never through a
// link, never over anything else). Raises RuntimeError as Writer does.
void WriteList(const QString& path, QByteArrayView bytes);

// Removes the new copies of the user's own file `name` that a program ended while writing left
// in `folder`: only the writer's own hidden names for it, only plain files of the user (or of the
// owner the share shows for the user's own file), never through a link.
void RemoveLeftovers(const QString& folder, const QString& name);
// The same without a word, for the share's worker, which logs nothing: the paths removed, for
// LogRemovedLeftovers on the window thread.
QStringList RemoveLeftoversQuietly(const QString& folder, const QString& name);
void LogRemovedLeftovers(const QStringList& paths);

enum class ReadResult { Read, Missing, NotAFile, TooLarge, Failed };
// Reads a peer's file whole, without following a link and without blocking on a pipe; a file
// larger than `limit` bytes is not read. `bytes` is empty unless the result is Read.
ReadResult ReadPeerFile(const QString& path, qint64 limit, QByteArray& bytes);
// Reads a peer's file by the same rules a piece of `pieceBytes` at a time, handing each to `take`
// in order while it returns true; nothing of the file is held beyond one piece. A reading that
// `take` stopped is Failed. When the result is not Read, what was handed over is not the file's.
ReadResult ReadPeerFilePieces(const QString& path, qint64 limit, qsizetype pieceBytes,
                              const std::function<bool(QByteArrayView piece)>& take);
// When the file at `path` (a link followed) was last written, to the second; null for none.
OleDate FileDate(const QString& path);
// Whether the file at `path`, opened as a peer's file is read, holds exactly `bytes`.
bool FileHolds(const QString& path, QByteArrayView bytes);
// Bytes handed to `take` a piece at a time, in order, while it returns true; gives whether all
// were handed over.
using Take = std::function<bool(QByteArrayView piece)>;
using Pieces = std::function<bool(const Take& take)>;
// As above for the `size` bytes that `pieces` hands over.
bool FileHolds(const QString& path, qint64 size, const Pieces& pieces);

// A peer's file opened for reading: no link is followed, a pipe put in a file's place cannot make
// the open wait, and a file larger than `limit` bytes is not opened.
class PeerFile
{
public:
    PeerFile(const QString& path, qint64 limit);
    ~PeerFile();
    PeerFile(const PeerFile&) = delete;
    PeerFile& operator=(const PeerFile&) = delete;
    // Read when the file is open to be read.
    ReadResult Result() const { return result_; }
    int Handle() const { return fd_; }
    qint64 Size() const { return size_; }

private:
    int fd_ = -1;
    qint64 size_ = 0;
    ReadResult result_ = ReadResult::Failed;
};

// The log line for a peer's file that was not read (nothing for one read or missing).
void LogNotRead(ReadResult result, const QString& path, qint64 limit);
// For a peer's file that is never read, being no plain file (a link, a pipe, a folder), a line
// for the user: the user ID its name holds, the path and why ("Ann - /x/Shared_Ann.xml: it is a
// symbolic link"). Empty for a plain or missing file.
QString SkippedPeerFile(const QString& path);

// The most names of the user list that are read; the rest are skipped, and the user told once.
constexpr int kMostUserNames = 10000;

// Walks the names of the user list's text with their log lines: blank lines, names that are no
// safe user ID and the user's own name are passed over, and so are the names beyond the most. A
// peer's file found missing is logged once, until it is found again. `peer` gets the path of each other
// user's file, found without regard to case, and whether the folder holds it.
void ForEachPeer(const QString& listText, const QString& folder, const QString& owner,
                 const std::function<void(const QString& path, bool present)>& peer);
class FolderIndex;
// The same walk over a listing of the folder made before.
void ForEachPeer(const QString& listText, const FolderIndex& listing, const QString& owner,
                 const std::function<void(const QString& path, bool present)>& peer);

// One listing of a folder, for the names peers give in the user list: an exact match first,
// else the first entry that differs only in case (the folder may be a Windows share).
class FolderIndex
{
public:
    explicit FolderIndex(const QString& folder);
    // The path of the entry for that name, or the folder and the name as given when none matches.
    QString Find(const QString& name) const;
    bool Contains(const QString& name) const;

private:
    QString folder_;
    QSet<QString> exact_;
    QHash<QString, QString> folded_;
};

} // namespace SharedFolderFile
