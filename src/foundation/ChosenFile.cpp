#include "ChosenFile.h"

#include "cSharedLogging.h"
#include "platform/ChildProcess.h"
#include "runtime/DiskSync.h"
#include "runtime/FileTable.h"
#include "runtime/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace ChosenFile {

namespace {

// The kernel gives up on a chain of links at this depth too.
constexpr int kMaxLinks = 40;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

[[noreturn]] void raiseFor(int err, const QString& path)
{
    throw RuntimeError(FileTable::ErrorNumberFor(err ? err : EIO, path, true));
}

QString linkText(const QString& link)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(native(link).constData(), buffer.data(), size_t(buffer.size()));
    if (n < 0)
        raiseFor(errno, link);
    const QString target = QFile::decodeName(buffer.left(n));
    return target.startsWith(QLatin1Char('/')) ? target : QFileInfo(link).path() + QLatin1Char('/') + target;
}

// A link the system's administrator made is trusted as much as the system itself.
bool trustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

bool inOwnGroups(gid_t group)
{
    if (group == ::getegid())
        return true;
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    return std::find(groups, groups + std::max(count, 0), group) != groups + std::max(count, 0);
}

// Whether the user may write the file as its permission bits say, whoever the user is: the owner's
// bits count for the owner alone, and even the super-user does not take over another account's
// file.
bool userMayWrite(const struct stat& st)
{
    if (st.st_uid == ::geteuid())
        return true; // the user's own, writable now or made so
    if (inOwnGroups(st.st_gid))
        return st.st_mode & S_IWGRP;
    return st.st_mode & S_IWOTH;
}

// A file may be replaced only when the user may write it or could make it writable, as the other
// whole-file writes allow. Why not goes to `logLine` too.
void checkReplaceable(const QString& target, const struct stat& st, QString& logLine)
{
    if (!S_ISREG(st.st_mode))
        throw RuntimeError(rterr::PathFileAccess);
    if (userMayWrite(st))
        return;
    logLine = target + QStringLiteral(" is read only, can't change it to read write, can't update it");
    throw RuntimeError(rterr::PathFileAccess);
}

// A new file beside `target` under a name nobody else can have put there first.
int createBeside(const QString& target, mode_t mode, QString& temp)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = info.path() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
               QString::number(QRandomGenerator::global()->generate64(), 36);
        const int fd =
            ::open(native(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The bytes a megabyte at a time, `moved` told after each.
bool writeInPieces(int fd, const QByteArray& bytes, const std::function<void()>& moved)
{
    constexpr qsizetype kPiece = 1 << 20;
    for (qsizetype done = 0; done < bytes.size(); done += kPiece) {
        if (!writeAll(fd, QByteArrayView(bytes).sliced(done, std::min(kPiece, bytes.size() - done))))
            return false;
        moved();
    }
    return true;
}

} // namespace

QString Target(const QString& path)
{
    // Each part of the path in turn, every link on the way replaced by where it leads: a link in
    // a folder on the way leads the write elsewhere as surely as one in the file's place.
    QStringList rest =
        QDir::cleanPath(QDir::current().absoluteFilePath(path)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at;
    int hops = 0;
    while (!rest.isEmpty()) {
        const QString next = at + QLatin1Char('/') + rest.takeFirst();
        struct stat st;
        if (::lstat(native(next).constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            at = next;
            continue;
        }
        if (!trustedOwner(st.st_uid))
            throw RuntimeError(rterr::PermissionDenied,
                               QStringLiteral("%1 is a link that another account owns, pointing at %2")
                                   .arg(next, linkText(next)));
        if (++hops > kMaxLinks)
            throw RuntimeError(FileTable::ErrorNumberFor(ELOOP, path, true));
        rest = QDir::cleanPath(linkText(next)).split(QLatin1Char('/'), Qt::SkipEmptyParts) + rest;
        at.clear();
    }
    return at.isEmpty() ? QStringLiteral("/") : at;
}

namespace {

// Write without the log: a line for it goes to `logLine`, which the caller writes (a child
// process has no log of its own); `moved` is told after each megabyte written.
void writeFile(const QString& path, const QByteArray& bytes, QString& logLine,
               const std::function<void()>& moved)
{
    if (path.isEmpty())
        throw RuntimeError(rterr::BadFileNameOrNumber);
    const QString target = Target(path);
    struct stat st;
    const bool exists = ::lstat(native(target).constData(), &st) == 0;
    if (exists)
        checkReplaceable(target, st, logLine);
    QString temp;
    const int fd = createBeside(target, 0666, temp);
    if (fd < 0)
        raiseFor(errno, target);
    // The new file takes the place of the old one with its permissions, made writable.
    bool ok =
        (!exists || ::fchmod(fd, (st.st_mode & 07777) | S_IWUSR) == 0) && writeInPieces(fd, bytes, moved);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && !DiskSync::Rename(temp, target)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(native(temp).constData());
        raiseFor(err, target);
    }
}

// The child's answer: a mark for each megabyte written, and when the write failed, the failure's
// mark, the error's number, the length of its description, the description and the line for the log.
constexpr char kMoved = 'M';
constexpr char kFailed = 'F';

QByteArray failureAnswer(const RuntimeError& error, const QString& logLine)
{
    const QByteArray description = error.Description().toUtf8();
    QByteArray answer(9, Qt::Uninitialized);
    answer[0] = kFailed;
    qToBigEndian<qint32>(error.Number(), answer.data() + 1);
    qToBigEndian<qint32>(qint32(description.size()), answer.data() + 5);
    return answer + description + logLine.toUtf8();
}

// Raises the failure the answer names, if any.
void raiseAnswer(QByteArrayView answer)
{
    while (answer.startsWith(kMoved))
        answer = answer.sliced(1);
    if (answer.isEmpty())
        return;
    const qint32 length =
        answer.size() >= 9 && answer[0] == kFailed ? qFromBigEndian<qint32>(answer.data() + 5) : -1;
    if (length < 0 || length > answer.size() - 9)
        throw RuntimeError(rterr::DeviceIOError);
    if (const QByteArrayView logLine = answer.sliced(9 + length); !logLine.isEmpty())
        Log().LogEvent(QString::fromUtf8(logLine));
    throw RuntimeError(qFromBigEndian<qint32>(answer.data() + 1),
                       QString::fromUtf8(answer.sliced(9, length)));
}

} // namespace

void Write(const QString& path, const QByteArray& bytes)
{
    QString logLine;
    const auto logged = qScopeGuard([&] {
        if (!logLine.isEmpty())
            Log().LogEvent(logLine);
    });
    writeFile(path, bytes, logLine, [] {});
}

void WriteApart(const QString& path, const QByteArray& bytes, std::chrono::milliseconds time,
                std::chrono::milliseconds most)
{
    ChildProcess::Limits limits{64 * 1024 + bytes.size() / (1 << 20) + 1, 0, time};
    limits.fromLastWord = true;
    limits.most = most;
    const ChildProcess::Answer answer = ChildProcess::Run(
        [&](int fd) {
            QString logLine;
            try {
                writeFile(path, bytes, logLine,
                          [fd] { [[maybe_unused]] const auto written = ::write(fd, &kMoved, 1); });
                return 0;
            } catch (const RuntimeError& e) {
                return writeAll(fd, failureAnswer(e, logLine)) ? 0 : 1;
            }
        },
        limits, nullptr);
    if (answer.end == ChildProcess::End::TimedOut)
        throw RuntimeError(rterr::DeviceUnavailable,
                           QStringLiteral("its folder does not answer (the write did not move on for %1; it "
                                          "may be on a network or a mount that hangs)")
                               .arg(ChildProcess::Seconds(time)));
    if (answer.end == ChildProcess::End::Overran)
        throw RuntimeError(rterr::DeviceUnavailable,
                           QStringLiteral("its folder did not take the whole file within %1 (it may be on a "
                                          "slow network)")
                               .arg(ChildProcess::Seconds(most)));
    if (answer.end != ChildProcess::End::Exited || answer.exitCode != 0)
        throw RuntimeError(rterr::DeviceIOError);
    raiseAnswer(QByteArrayView(answer.data.get(), qsizetype(answer.size)));
}

QString Reason(const RuntimeError& error)
{
    switch (error.Number()) {
    case rterr::PermissionDenied:
        return error.Description().isEmpty() ? QStringLiteral("access was denied") : error.Description();
    case rterr::DiskFull:
        return QStringLiteral("the disk is full");
    case rterr::PathNotFound:
        return QStringLiteral("its folder does not exist");
    case rterr::PathFileAccess:
        return QStringLiteral("access was denied");
    case rterr::DeviceUnavailable:
        return error.Description();
    default:
        return QStringLiteral("the system refused it");
    }
}

} // namespace ChosenFile
