/*
 * Reads a whole regular file within a byte cap and returns either its bytes or a refusal with a
 * reason phrase. ReadAll opens without blocking, checks the type and size with fstat, then
 * ReadOpen reads into a growing buffer. ReadApart runs ReadAll in a child process and decodes its
 * answer: one byte holding the refusal's number, then the bytes or the reason in UTF-8.
 */
#include "OutsideFile.h"

#include "ChildProcess.h"

#include <QFile>
#include <algorithm>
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
    // Caps under 1 MiB are named in bytes, larger ones in whole MB rounded down: a cap of 5242880
    // gives "5 MB", a cap of 1000 gives "1000 bytes".
    const QString size =
        cap >= (1 << 20) ? QStringLiteral("%1 MB").arg(cap >> 20) : QStringLiteral("%1 bytes").arg(cap);
    return Refused(Refusal::TooLarge, QStringLiteral("it is larger than %1").arg(size));
}

// Reads to the end or to one byte past the cap, whichever comes first, so that a file that grows
// while it is read is still refused.
Read ReadOpen(int fd, qint64 sizeNow, qint64 cap)
{
    QByteArray bytes;
    // The first buffer holds the size fstat gave plus one byte. A file of exactly that length ends
    // with a read returning 0, while a file that grew fills the spare byte.
    bytes.resize(qsizetype(std::min(sizeNow, cap) + 1));
    qint64 have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > cap)
                return TooLarge(cap);
            // A full buffer doubles, to at least 64 KiB and never beyond cap plus one. For
            // example, with cap 1000 and size 10 the buffer is first 11 bytes, then 1001.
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
    // Only a type other than a regular file gets its own reason; a missing path or an unopenable
    // regular file gives CannotOpen.
    if (fd < 0) {
        // A socket cannot be opened at all; it is named for what it is.
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return Refused(Refusal::NotAFile, KindOf(st.st_mode));
        return Refused(Refusal::CannotOpen, QStringLiteral("it cannot be opened"));
    }
    // Each branch below only sets read, so the single close runs on every path.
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

Read ReadApart(const QString& path, qint64 cap, std::chrono::milliseconds time)
{
    // The child answers with the refusal's number, then the file's bytes or the reason's words.
    const ChildProcess::Answer answer = ChildProcess::Run(
        [&](int fd) {
            const Read read = ReadAll(path, cap);
            const QByteArray rest = read.Why == Refusal::None ? read.Bytes : read.Reason.toUtf8();
            const char why = char(read.Why);
            if (::write(fd, &why, 1) != 1)
                return 1;
            for (qsizetype done = 0; done < rest.size();) {
                const ssize_t n = ::write(fd, rest.constData() + done, size_t(rest.size() - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return 1;
                done += n;
            }
            return 0;
        },
        {cap + 64 * 1024, 0, time}, nullptr);
    if (answer.end == ChildProcess::End::TimedOut)
        return Refused(Refusal::ReadFailed,
                       QStringLiteral("it did not answer within %1 (its folder may be on a network or a "
                                      "mount that hangs)")
                           .arg(ChildProcess::Seconds(time)));
    const auto* data = reinterpret_cast<const char*>(answer.data.get());
    // A crash, a non-zero exit, an empty answer or a first byte above ReadFailed's number all
    // count as ReadFailed. This way a garbled answer never becomes a value outside the enum.
    if (answer.end != ChildProcess::End::Exited || answer.exitCode != 0 || answer.size < 1 ||
        quint8(data[0]) > quint8(Refusal::ReadFailed))
        return Refused(Refusal::ReadFailed, QStringLiteral("it cannot be read"));
    const auto why = Refusal(quint8(data[0]));
    const QByteArray rest(data + 1, qsizetype(answer.size - 1));
    if (why == Refusal::None)
        return {rest, why, QString()};
    return Refused(why, QString::fromUtf8(rest));
}

} // namespace OutsideFile
