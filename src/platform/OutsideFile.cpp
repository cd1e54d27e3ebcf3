#include "OutsideFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutsideFile {

namespace {

QString KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a pipe, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    return QStringLiteral("it is no regular file");
}

Read Refused(Refusal why, const QString& reason)
{
    return {QByteArray(), why, reason};
}

Read TooLarge(qint64 cap)
{
    const QString size =
        cap >= (1 << 20) ? QStringLiteral("%1 MB").arg(cap >> 20) : QStringLiteral("%1 bytes").arg(cap);
    return Refused(Refusal::TooLarge, QStringLiteral("it is larger than %1").arg(size));
}

// Reads to the end or to one byte past the cap, whichever comes first, so that a file that grows
// while it is read is still refused.
Read ReadOpen(int fd, qint64 sizeNow, qint64 cap)
{
    QByteArray bytes;
    bytes.resize(qsizetype(std::min(sizeNow, cap) + 1));
    qint64 have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > cap)
                return TooLarge(cap);
            bytes.resize(qsizetype(std::min<qint64>(cap + 1, std::max<qint64>(have * 2, 64 * 1024))));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Refused(Refusal::ReadFailed, QStringLiteral("it cannot be read"));
        if (n == 0)
            break;
        have += n;
    }
    if (have > cap)
        return TooLarge(cap);
    bytes.truncate(qsizetype(have));
    return {bytes, Refusal::None, QString()};
}

} // namespace

Read ReadAll(const QString& path, qint64 cap)
{
    // Never a blocking open: opening a FIFO for reading would wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st
    {
    };
    if (fd < 0) {
        // A socket cannot be opened at all; it is named for what it is.
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return Refused(Refusal::NotAFile, KindOf(st.st_mode));
        return Refused(Refusal::CannotOpen, QStringLiteral("it cannot be opened"));
    }
    Read read;
    if (::fstat(fd, &st) != 0)
        read = Refused(Refusal::ReadFailed, QStringLiteral("it cannot be read"));
    else if (!S_ISREG(st.st_mode))
        read = Refused(Refusal::NotAFile, KindOf(st.st_mode));
    else if (st.st_size > cap)
        read = TooLarge(cap);
    else
        read = ReadOpen(fd, st.st_size, cap);
    ::close(fd);
    return read;
}

} // namespace OutsideFile
