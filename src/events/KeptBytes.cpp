#include "KeptBytes.h"

#include "runtime/FileTable.h"
#include "runtime/HeapRoom.h"
#include "runtime/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {
bool filesAllowed = true;
constexpr qsizetype kPiece = 1 << 20;

[[noreturn]] void raise(int err)
{
    throw RuntimeError(FileTable::ErrorNumberFor(err ? err : EIO, QDir::tempPath(), false));
}

// An unnamed file in the temporary folder, gone with its last handle; -1 where none can be made.
int openUnnamedTemp()
{
    if (!filesAllowed)
        return -1;
    return ::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

bool writeAll(int fd, const char* p, qsizetype left, qsizetype at)
{
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, size_t(left), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
        at += n;
    }
    return true;
}
} // namespace

void KeptBytes::SetFilesForTest(bool allowed)
{
    filesAllowed = allowed;
}

KeptBytes::KeptBytes() : fd_(openUnnamedTemp())
{
    if (fd_ >= 0)
        pending_.reserve(kPiece + 64 * 1024);
}

// The last close of the unnamed file gives back its pages, some tens of milliseconds for the
// hundred megabytes of a large export: it is done on a thread of its own, not on the caller's
// (the window thread, after a save's finish).
KeptBytes::~KeptBytes()
{
    if (fd_ < 0)
        return;
    try {
        std::thread([fd = fd_] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd_);
    }
}

void KeptBytes::Reserve(qsizetype bytes)
{
    if (fd_ >= 0)
        return;
    pending_.reserve(pending_.size() + bytes);
    PreferHugePages(pending_.data(), size_t(pending_.capacity()));
}

void KeptBytes::Append(QByteArrayView bytes)
{
    pending_.append(bytes);
    size_ += bytes.size();
    if (fd_ >= 0 && pending_.size() >= kPiece)
        flush();
}

// Writes the pending bytes to the file; where it cannot take them, all of them stay in memory.
void KeptBytes::flush()
{
    if (writeAll(fd_, pending_.constData(), pending_.size(), written_)) {
        written_ += pending_.size();
        pending_.resize(0);
        return;
    }
    moveToMemory();
}

void KeptBytes::moveToMemory()
{
    QByteArray all(size_, Qt::Uninitialized);
    readInto(all.data(), 0, written_);
    std::copy(pending_.cbegin(), pending_.cend(), all.begin() + written_);
    ::close(fd_);
    fd_ = -1;
    written_ = 0;
    pending_ = std::move(all);
}

void KeptBytes::readInto(char* to, qsizetype from, qsizetype size) const
{
    while (size > 0 && from < written_) {
        const ssize_t n = ::pread(fd_, to, size_t(std::min(size, written_ - from)), off_t(from));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            raise(n < 0 ? errno : EIO);
        to += n;
        from += n;
        size -= n;
    }
    if (size > 0)
        std::copy_n(pending_.constData() + (from - written_), size, to);
}

QByteArray KeptBytes::Read(qsizetype from, qsizetype size) const
{
    QByteArray out(size, Qt::Uninitialized);
    readInto(out.data(), from, size);
    return out;
}

bool KeptBytes::ForEachPiece(qsizetype from, qsizetype to,
                             const std::function<bool(QByteArrayView)>& take) const
{
    if (fd_ < 0)
        return take(QByteArrayView(pending_).sliced(from, to - from));
    QByteArray piece(std::min(kPiece, to - from), Qt::Uninitialized);
    for (qsizetype at = from; at < to; at += piece.size()) {
        const qsizetype size = std::min(piece.size(), to - at);
        readInto(piece.data(), at, size);
        if (!take(QByteArrayView(piece).first(size)))
            return false;
    }
    return true;
}
