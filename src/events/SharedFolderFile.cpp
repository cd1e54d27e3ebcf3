#include "SharedFolderFile.h"

#include "ShareCalls.h"
#include "ShareWorker.h"
#include "foundation/FileFaults.h"
#include "foundation/ProgramFolder.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"
#include "modEventCommands.h"
#include "platform/Prompter.h"
#include "runtime/DiskSync.h"
#include "runtime/FileTable.h"
#include "runtime/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace SharedFolderFile {
namespace {
std::optional<uid_t> testUser;
bool unnamedFiles = true;
// Each read or write call moves at most this much, so that a large file on a slow share shows
// the share's worker that it moves on.
constexpr qsizetype kCallBytes = 1 << 20;
// Written bytes are synced every so often as they go: the sync before the rename then waits for
// little, and a large file on a healthy disk never seems to hang there.
constexpr qint64 kSyncBytes = qint64(64) << 20;

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

thread_local int lastFailure = 0;

// The syncs of the user's file go where its descriptor is: to the share's helper in a job.
constexpr DiskSync::Calls kCalls{ShareCalls::Open, ShareCalls::Fsync, ShareCalls::Close};

[[noreturn]] void raise(int err, const QString& path, bool opening)
{
    lastFailure = err ? err : EIO;
    throw RuntimeError(FileTable::ErrorNumberFor(err ? err : EIO, path, opening));
}

// The folder of the file, "." for a bare name.
QString folderOf(const QString& path)
{
    const QString folder = Files().ExtractPath(path);
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

// Hands `name` each entry of the folder but "." and "..".
void forEachName(const QString& folder, const std::function<void(const QString& name)>& name)
{
    ShareCalls::List(nativePath(folder.isEmpty() ? QStringLiteral(".") : folder).constData(), 0,
                     [&](std::string_view found) {
                         name(QFile::decodeName(QByteArray(found.data(), qsizetype(found.size()))));
                     });
}

// The hidden names of the new copies of a file: ".Shared_Bob.xml.k3x9q2".
QString tempPrefix(const QString& fileName)
{
    return QLatin1Char('.') + fileName + QLatin1Char('.');
}

// Gives `make` fresh hidden names beside `path` until one is taken, which `name` then holds.
// False with errno set, and `name` empty, when `make` failed otherwise or found no free name.
bool takeFreshName(const QString& path, QByteArray& name, const std::function<bool(const QByteArray&)>& make)
{
    const QString prefix = Files().AddSlashIfMissing(folderOf(path)) + tempPrefix(Files().FileOnly(path));
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = nativePath(prefix + QString::number(QRandomGenerator::global()->generate(), 36));
        errno = 0;
        if (make(name))
            return true;
        if (errno != EEXIST)
            break;
    }
    const int err = errno ? errno : EEXIST;
    name.clear();
    errno = err;
    return false;
}

// A new file in the folder of `path` without any name, or -1 where the file system has no such
// files. Named later through /proc, so without /proc it could never be named.
int openUnnamed(const QString& path, mode_t mode)
{
    if (!unnamedFiles || ::access("/proc/self/fd", X_OK) != 0)
        return -1;
    const int fd =
        ShareCalls::Open(nativePath(folderOf(path)).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        raise(errno, path, true);
    return fd;
}

// Gives the unnamed file `fd` the hidden name `name`; linkat never replaces an entry there.
bool nameUnnamed(int fd, const QByteArray& name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ShareCalls::Link(self.constData(), name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

// A plain file before anyone asked whose it is: another user's until shown to be the user's.
constexpr Entry kPlainFile = Entry::ForeignFile;

// What `path` holds, seen without following a link, before asking whose it is.
Entry lookAt(const QString& path, struct stat& st)
{
    if (ShareCalls::Lstat(nativePath(path).constData(), &st) != 0)
        return Entry::Missing;
    if (S_ISLNK(st.st_mode))
        return Entry::Link;
    return S_ISREG(st.st_mode) ? kPlainFile : Entry::NotAFile;
}

// What the program wrote to one of the user's files: its size and the hash of its bytes (hex).
struct Written
{
    qint64 size = 0;
    QByteArray hash;
};

// The record's lines, newest first: the size, the hash and the percent-encoded path.
QList<QByteArray> recordLines()
{
    QFile file(WrittenRecord());
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (QByteArray& line : lines)
        line = line.trimmed();
    return lines;
}

// What the record keeps for `path`: the last write and the one before it.
std::vector<Written> writtenTo(const QString& path)
{
    const QByteArray key = QUrl::toPercentEncoding(path);
    std::vector<Written> found;
    for (const QByteArray& line : recordLines())
        if (const QList<QByteArray> fields = line.split(' '); fields.size() == 3 && fields[2] == key)
            found.push_back({fields[0].toLongLong(), fields[1]});
    return found;
}

// Puts what is about to be written to `path` first in the record and keeps the write before it:
// until the rename the file holds that one, and a run ended in between finds it still the user's.
// A record that cannot be written costs only the recognition, never the save.
void recordWriting(const QString& path, const Written& now)
{
    const QString record = WrittenRecord();
    if (record.isEmpty())
        return;
    const QByteArray key = QUrl::toPercentEncoding(path);
    QByteArray text = QByteArray::number(now.size) + ' ' + now.hash + ' ' + key + "\r\n";
    int lines = 1;
    bool before = false;
    for (const QByteArray& line : recordLines()) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3 || lines == 16 || (fields[2] == key && std::exchange(before, true)))
            continue;
        text += line + "\r\n";
        ++lines;
    }
    try {
        WriteWholeFile(record, text);
    } catch (const RuntimeError& e) {
        Log().LogError(e, QStringLiteral("Commit"), QStringLiteral("SharedFolderFile"));
        Log().LogEvent(QStringLiteral("Unable to write ") + record +
                       QStringLiteral("; the shared file is known by its owner alone"));
    }
}

// The user's files this run found to hold a recorded write, as they were seen then, so that the
// checks of one save read a file of tens of megabytes from the share once at most. Saves run on a
// thread of their own.
struct Recognised
{
    Identity seen;
    QByteArray hash;
};
QMutex recognisedLock;
QHash<QString, Recognised> recognised;

void recognise(const QString& path, const Identity& seen, const QByteArray& hash)
{
    const QMutexLocker lock(&recognisedLock);
    recognised.insert(path, {seen, hash});
}

// The hash of the file's bytes (hex), read as a peer's file is; empty when it holds other than
// `size` bytes or could not be read.
QByteArray hashOf(const QString& path, qint64 size)
{
    QCryptographicHash hash(Writer::kHash);
    qint64 read = 0;
    const ReadResult result = ReadPeerFilePieces(path, size, 1 << 20, [&](QByteArrayView piece) {
        hash.addData(piece);
        read += piece.size();
        return true;
    });
    return result == ReadResult::Read && read == size ? hash.result().toHex() : QByteArray();
}

// Whether the plain file at `path`, seen as `st`, holds what the program last wrote there (or the
// write before). Nothing counts without the record, whatever this run saw before.
bool wroteLast(const QString& path, const struct stat& st)
{
    const std::vector<Written> writes = writtenTo(path);
    const auto recorded = [&](const QByteArray& hash) {
        return std::any_of(writes.begin(), writes.end(),
                           [&](const Written& w) { return w.size == st.st_size && w.hash == hash; });
    };
    if (std::none_of(writes.begin(), writes.end(), [&](const Written& w) { return w.size == st.st_size; }))
        return false;
    {
        const QMutexLocker lock(&recognisedLock);
        const auto it = recognised.constFind(path);
        if (it != recognised.constEnd() && it->seen == Identity::Of(st) && recorded(it->hash))
            return true;
    }
    const QByteArray hash = hashOf(path, st.st_size);
    // A file that changed while it was read is not the one whose bytes were compared.
    struct stat after;
    if (hash.isEmpty() || !recorded(hash) || lookAt(path, after) != kPlainFile ||
        Identity::Of(after) != Identity::Of(st))
        return false;
    recognise(path, Identity::Of(st), hash);
    return true;
}

// The owner the share shows for the user's own file at `path`, when it holds one.
std::optional<uid_t> ownerShown(const QString& path)
{
    struct stat st;
    if (Inspect(path) != Entry::OwnFile || ShareCalls::Lstat(nativePath(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_uid;
}

} // namespace

Identity Identity::Of(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return {};
    return {true,
            st.st_dev,
            st.st_ino,
            qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

Identity Identity::Of(const QString& path)
{
    struct stat st;
    return lookAt(path, st) == kPlainFile ? Of(st) : Identity();
}

QString WrittenRecord()
{
    const QString folder = ProgramFolder::Path();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/SharedWritten.dat");
}

void SetUnnamedFilesForTest(bool allowed)
{
    unnamedFiles = allowed;
}

uid_t OwnUser()
{
    return testUser ? *testUser : ::geteuid();
}

void SetOwnUserForTest(std::optional<uid_t> user)
{
    testUser = user;
}

Entry Inspect(const QString& path)
{
    struct stat st;
    const Entry entry = lookAt(path, st);
    if (entry == kPlainFile && (st.st_uid == OwnUser() || wroteLast(path, st)))
        return Entry::OwnFile;
    return entry;
}

QString Describe(Entry entry)
{
    switch (entry) {
    case Entry::Link:
        return QStringLiteral("it is a symbolic link");
    case Entry::ForeignFile:
        return QStringLiteral("it belongs to another user");
    case Entry::NotAFile:
        return QStringLiteral("it is not a plain file");
    case Entry::Missing:
    case Entry::OwnFile:
        break;
    }
    return {};
}

int Writer::LastFailure()
{
    return lastFailure;
}

Writer::Writer(const QString& path) : path_(path)
{
    lastFailure = 0;
    if (path.isEmpty())
        throw RuntimeError(rterr::BadFileNameOrNumber);
    if (const auto& fault = FileFaults::Current().beforeWrite)
        if (const int number = fault(path))
            throw RuntimeError(number);
    // The copies a run ended while writing left go first; they are never this writer's.
    RemoveLeftovers(folderOf(path), Files().FileOnly(path));
    // The new file keeps the mode of the user's old one; a first file gets the usual mode.
    mode_t mode = 0666;
    struct stat st;
    if (Inspect(path) == Entry::OwnFile && ShareCalls::Lstat(nativePath(path).constData(), &st) == 0)
        mode = (st.st_mode & 0777) | S_IWUSR;
    fd_ = openUnnamed(path, mode);
    if (fd_ < 0 && !takeFreshName(path, temp_, [&](const QByteArray& name) {
            fd_ = ShareCalls::Open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   mode);
            return fd_ >= 0;
        }))
        raise(errno, path, true);
    if (mode != 0666)
        ShareCalls::Fchmod(fd_, mode);
}

Writer::~Writer()
{
    discard();
}

void Writer::discard()
{
    if (fd_ < 0)
        return;
    ShareCalls::Close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty())
        ShareCalls::Unlink(temp_.constData());
}

void Writer::Write(QByteArrayView bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ShareCalls::Write(fd_, p, size_t(std::min(left, kCallBytes)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            discard();
            raise(err, path_, false);
        }
        p += n;
        left -= n;
        ShareWorker::MovedOn();
        if ((unsynced_ += n) >= kSyncBytes) {
            ShareCalls::Fdatasync(fd_); // a failure shows at the sync before the rename
            unsynced_ = 0;
            ShareWorker::MovedOn();
        }
    }
    hash_.addData(bytes);
    written_ += bytes.size();
}

void Writer::Commit()
{
    int err = 0;
    if (!DiskSync::File(fd_, path_, kCalls))
        err = errno;
    // The unnamed file gets its name only now, an instant before it takes the old file's place.
    if (!err && temp_.isEmpty() &&
        !takeFreshName(path_, temp_, [&](const QByteArray& name) { return nameUnnamed(fd_, name); }))
        err = errno;
    if (ShareCalls::Close(fd_) != 0 && !err)
        err = errno;
    fd_ = -1;
    // A link or another user's file put there while we wrote is left alone all the same; the
    // rename itself replaces only the folder entry, never what a link points at.
    const Entry now = Inspect(path_);
    const bool mayReplace = now == Entry::Missing || now == Entry::OwnFile;
    if (!err && mayReplace) {
        const Written written{written_, hash_.result().toHex()};
        recordWriting(path_, written);
        if (ShareCalls::Rename(temp_.constData(), nativePath(path_).constData()) == 0) {
            DiskSync::FolderOf(path_, kCalls);
            if (struct stat st; lookAt(path_, st) == kPlainFile)
                recognise(path_, Identity::Of(st), written.hash);
            return;
        }
        err = errno;
    }
    if (!err)
        err = EACCES;
    if (!temp_.isEmpty())
        ShareCalls::Unlink(temp_.constData());
    raise(err, path_, false);
}

void WriteList(const QString& path, QByteArrayView bytes)
{
    const Entry before = Inspect(path);
    if (before != Entry::Missing && before != Entry::OwnFile && before != Entry::ForeignFile)
        raise(EACCES, path, true);
    QByteArray temp;
    int fd = -1;
    if (!takeFreshName(path, temp, [&](const QByteArray& name) {
            fd = ShareCalls::Open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  0644);
            return fd >= 0;
        }))
        raise(errno, path, true);
    ShareCalls::Fchmod(fd, 0644); // readable by the folder's other users, whatever the umask
    int err = 0;
    for (qsizetype done = 0; !err && done < bytes.size();) {
        const ssize_t n = ShareCalls::Write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        err = n < 0 ? errno : n == 0 ? ENOSPC : 0;
        done += std::max<ssize_t>(n, 0);
    }
    if (!err && !DiskSync::File(fd, path, kCalls))
        err = errno ? errno : EIO;
    if (ShareCalls::Close(fd) != 0 && !err)
        err = errno;
    const Entry now = Inspect(path);
    if (!err && now != Entry::Missing && now != Entry::OwnFile && now != Entry::ForeignFile)
        err = EACCES;
    if (!err && ShareCalls::Rename(temp.constData(), nativePath(path).constData()) == 0) {
        DiskSync::FolderOf(path, kCalls);
        return;
    }
    if (!err)
        err = errno;
    ShareCalls::Unlink(temp.constData());
    raise(err, path, false);
}

QStringList RemoveLeftoversQuietly(const QString& folder, const QString& name)
{
    QStringList removed;
    // The writer's names end in a 32-bit random number written in base 36.
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(tempPrefix(name)) + QStringLiteral("[0-9a-z]{1,7}")));
    const QString slashed = Files().AddSlashIfMissing(folder);
    // Where the share shows the user's files under another owner, the copies show that one too.
    const std::optional<uid_t> shown = ownerShown(slashed + name);
    forEachName(folder, [&](const QString& found) {
        const QString path = slashed + found;
        struct stat st;
        if (!leftover.match(found).hasMatch() || lookAt(path, st) != kPlainFile ||
            (st.st_uid != OwnUser() && st.st_uid != shown))
            return;
        if (ShareCalls::Unlink(nativePath(path).constData()) == 0)
            removed << path;
    });
    return removed;
}

void LogRemovedLeftovers(const QStringList& paths)
{
    for (const QString& path : paths)
        Log().LogEvent(QStringLiteral("Removed the unfinished copy ") + path);
}

void RemoveLeftovers(const QString& folder, const QString& name)
{
    LogRemovedLeftovers(RemoveLeftoversQuietly(folder, name));
}

PeerFile::PeerFile(const QString& path, qint64 limit)
    : fd_(ShareCalls::Open(nativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC))
{
    if (fd_ < 0) {
        result_ = errno == ENOENT  ? ReadResult::Missing
                  : errno == ELOOP ? ReadResult::NotAFile
                                   : ReadResult::Failed;
        return;
    }
    struct stat st;
    result_ = ShareCalls::Fstat(fd_, &st) != 0 ? ReadResult::Failed
              : !S_ISREG(st.st_mode)           ? ReadResult::NotAFile
              : st.st_size > limit             ? ReadResult::TooLarge
                                               : ReadResult::Read;
    size_ = result_ == ReadResult::Read ? qint64(st.st_size) : 0;
}

PeerFile::~PeerFile()
{
    if (fd_ >= 0)
        ShareCalls::Close(fd_);
}

namespace {
// Reads up to `size` bytes; fewer only at the file's end. -1 when the read failed.
qsizetype readUpTo(int fd, char* to, qsizetype size)
{
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ShareCalls::Read(fd, to + got, size_t(std::min(size - got, kCallBytes)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
        ShareWorker::MovedOn();
    }
    return got;
}
} // namespace

namespace {
// Reads on to the file's end a buffer at a time, handing each to `take`, never past `limit` bytes
// in all with the `done` already read: the file may grow while it is read.
ReadResult readOn(int fd, qint64 done, qint64 limit, QByteArray& buffer,
                  const std::function<bool(QByteArrayView piece)>& take)
{
    for (qsizetype n; (n = readUpTo(fd, buffer.data(), buffer.size())) != 0;) {
        if (n < 0)
            return ReadResult::Failed;
        if ((done += n) > limit)
            return ReadResult::TooLarge;
        if (!take(QByteArrayView(buffer).first(n)))
            return ReadResult::Failed;
    }
    return ReadResult::Read;
}
} // namespace

ReadResult ReadPeerFile(const QString& path, qint64 limit, QByteArray& bytes)
{
    bytes.clear();
    // The room grows with what was read; the size the file claims is taken at its word only so far:
    // a sparse file claims gigabytes that cost its owner no disk.
    constexpr qint64 kClaimTaken = qint64(64) << 20;
    QByteArray data;
    const PeerFile file(path, limit);
    if (file.Result() != ReadResult::Read)
        return file.Result();
    data.reserve(qsizetype(std::min(file.Size(), kClaimTaken)));
    QByteArray piece(kCallBytes, Qt::Uninitialized);
    const ReadResult result = readOn(file.Handle(), 0, limit, piece, [&](QByteArrayView read) {
        data.append(read);
        return true;
    });
    if (result == ReadResult::Read)
        bytes = std::move(data);
    return result;
}

ReadResult ReadPeerFilePieces(const QString& path, qint64 limit, qsizetype pieceBytes,
                              const std::function<bool(QByteArrayView piece)>& take)
{
    const PeerFile file(path, limit);
    if (file.Result() != ReadResult::Read)
        return file.Result();
    QByteArray piece(pieceBytes, Qt::Uninitialized);
    return readOn(file.Handle(), 0, limit, piece, take);
}

bool FileHolds(const QString& path, QByteArrayView bytes)
{
    return FileHolds(path, bytes.size(), [bytes](const Take& take) { return take(bytes); });
}

bool FileHolds(const QString& path, qint64 size, const Pieces& pieces)
{
    const PeerFile file(path, size);
    if (file.Result() != ReadResult::Read || file.Size() != size)
        return false;
    // Compared a piece at a time: the file may be as large as the user's shared events.
    constexpr qsizetype kPiece = 1 << 20;
    QByteArray read(qsizetype(std::min<qint64>(kPiece, size)), Qt::Uninitialized);
    qint64 total = 0;
    const bool same = pieces([&](QByteArrayView piece) {
        if (piece.size() > size - total)
            return false;
        for (qsizetype at = 0; at < piece.size(); at += read.size()) {
            const qsizetype want = std::min(read.size(), piece.size() - at);
            if (readUpTo(file.Handle(), read.data(), want) != want ||
                std::memcmp(read.constData(), piece.data() + at, size_t(want)) != 0)
                return false;
        }
        total += piece.size();
        return true;
    });
    // Nothing more: a file that grew since is not the same.
    char probe;
    return same && total == size && readUpTo(file.Handle(), &probe, 1) == 0;
}

OleDate FileDate(const QString& path)
{
    struct stat st;
    if (ShareCalls::Stat(nativePath(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return OleDate();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).toLocalTime();
    return OleDate::FromQDateTime(QDateTime(local.date(), local.time()));
}

void LogNotRead(ReadResult result, const QString& path, qint64 limit)
{
    switch (result) {
    case ReadResult::Read:
    case ReadResult::Missing:
        break;
    case ReadResult::NotAFile:
        Log().LogEvent(QStringLiteral("Not loading ") + path +
                       QStringLiteral(": it is a symbolic link or not a plain file"));
        break;
    case ReadResult::TooLarge:
        Log().LogEvent(QStringLiteral("Not loading ") + path +
                       QStringLiteral(": it is larger than the limit of ") +
                       QString::number(limit / (1024 * 1024)) + QStringLiteral(" MB"));
        break;
    case ReadResult::Failed:
        Log().LogEvent(QStringLiteral("Unable to read ") + path);
        break;
    }
}

QString SkippedPeerFile(const QString& path)
{
    struct stat st;
    const Entry entry = lookAt(path, st);
    if (entry != Entry::Link && entry != Entry::NotAFile)
        return {};
    // "Shared_" + ID + ".xml", found without regard to case.
    const QString name = Files().FileOnly(path);
    const QString user = name.mid(7, name.size() - 11);
    return user + QStringLiteral(" - ") + path + QStringLiteral(": ") + Describe(entry);
}

void ForEachPeer(const QString& listText, const QString& folder, const QString& owner,
                 const std::function<void(const QString& path, bool present)>& peer)
{
    // Listed once: a load costs the names plus the files, however long the list.
    ForEachPeer(listText, FolderIndex(folder), owner, peer);
}

namespace {
// The peers' files logged as missing: each is logged again only after it was there in between, so
// that a list of names without files does not fill the log at every refresh. Window thread only.
QSet<QString> loggedMissing;
bool toldTooManyNames = false;

// Tells once in a run that the list named more users than are read, and who was skipped.
void tellSkippedNames(const QStringList& skipped)
{
    if (skipped.isEmpty() || std::exchange(toldTooManyNames, true))
        return;
    const QString text = QStringLiteral("The shared folder's user list names more than ") +
                         QString::number(kMostUserNames) + QStringLiteral(" users. Zov2 reads the first ") +
                         QString::number(kMostUserNames) + QStringLiteral(" and skips the other ") +
                         QString::number(skipped.size()) + QStringLiteral(", from ") + skipped.front() +
                         QStringLiteral(" to ") + skipped.back() + QLatin1Char('.');
    Log().LogEvent(text);
    Prompter::Instance().Report(text, Prompter::Icon::Exclamation);
}
} // namespace

void ForEachPeer(const QString& listText, const FolderIndex& listing, const QString& owner,
                 const std::function<void(const QString& path, bool present)>& peer)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    int names = 0;
    QStringList skipped;
    for (const QString& line : listText.split(lineEnd)) {
        if (Text().TrimcTrim(line).isEmpty())
            continue;
        if (++names > kMostUserNames) {
            skipped << line;
            continue;
        }
        Log().LogEvent(QStringLiteral("Found shared database ") + line);
        if (!modZovSubs::IsSafeUserID(line)) {
            Log().LogEvent(QStringLiteral("Not loading - not a valid user ID: ") + line);
            continue;
        }
        if (Text().StringsEqual(line, owner)) {
            Log().LogEvent(QStringLiteral("Not loading - belongs to current user (") + owner +
                           QLatin1Char(')'));
            continue;
        }
        const QString name = QStringLiteral("Shared_") + line + QStringLiteral(".xml");
        const QString path = listing.Find(name);
        const bool present = listing.Contains(name);
        if (present) {
            loggedMissing.remove(path);
            Log().LogEvent(QStringLiteral("Loading from ") + path);
        } else if (!loggedMissing.contains(path)) {
            loggedMissing.insert(path);
            Log().LogEvent(path + QStringLiteral(" not found. Setting null refresh date."));
        }
        peer(path, present);
    }
    tellSkippedNames(skipped);
}

FolderIndex::FolderIndex(const QString& folder) : folder_(Files().AddSlashIfMissing(folder))
{
    forEachName(folder, [this](const QString& name) {
        exact_.insert(name);
        // Of names that differ only in case, the first in sorted order answers, whatever the
        // order the folder lists them in.
        const QString key = name.toCaseFolded();
        const auto it = folded_.find(key);
        if (it == folded_.end())
            folded_.insert(key, name);
        else if (name < *it)
            *it = name;
    });
}

bool FolderIndex::Contains(const QString& name) const
{
    return exact_.contains(name) || folded_.contains(name.toCaseFolded());
}

QString FolderIndex::Find(const QString& name) const
{
    if (exact_.contains(name))
        return folder_ + name;
    const auto it = folded_.constFind(name.toCaseFolded());
    return folder_ + (it == folded_.constEnd() ? name : *it);
}

} // namespace SharedFolderFile
