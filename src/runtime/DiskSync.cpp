#include "DiskSync.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace DiskSync {
namespace {
std::function<void(Step, const QString&)>& watcher()
{
    static std::function<void(Step, const QString&)> w;
    return w;
}

void tell(Step step, const QString& path)
{
    if (watcher())
        watcher()(step, path);
}

int systemOpen(const char* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

constexpr Calls kSystem{systemOpen, ::fsync, ::close};

// EINVAL and EROFS: the file or its file system has nothing to put on a disk.
bool synced(int fd, const Calls& calls = kSystem)
{
    while (calls.fsync(fd) != 0) {
        if (errno == EINVAL || errno == EROFS)
            return true;
        if (errno != EINTR)
            return false;
    }
    return true;
}
// A regular file of at least 16 MB opened for reading, or -1.
int openLarge(const QString& path)
{
    constexpr off_t kLarge = 16 << 20;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kLarge)) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

bool File(int fd, const QString& path)
{
    return File(fd, path, kSystem);
}

bool File(int fd, const QString& path, const Calls& calls)
{
    tell(Step::File, path);
    return synced(fd, calls);
}

void StartWriting(int fd, qint64 from, qint64 length)
{
    // Only a head start: whatever fails here, File() finds and reports.
    (void)::sync_file_range(fd, from, length, SYNC_FILE_RANGE_WRITE);
}

void FolderOf(const QString& path)
{
    FolderOf(path, kSystem);
}

void FolderOf(const QString& path, const Calls& calls)
{
    tell(Step::Folder, path);
    const QString folder = QFileInfo(path).absolutePath();
    const int fd = calls.open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    (void)synced(fd, calls);
    calls.close(fd);
}

bool Rename(const QString& temp, const QString& target)
{
    const QByteArray from = QFile::encodeName(temp);
    const int fd = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = File(fd, target);
    const int err = errno;
    ::close(fd);
    if (!ok) {
        errno = err;
        return false;
    }
    if (std::rename(from.constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    FolderOf(target);
    return true;
}

void DropCached(const QString& path)
{
    const int fd = openLarge(path);
    if (fd < 0)
        return;
    // Only advice: bytes not yet on the disk stay, and a failure costs nothing but the memory.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

ReplacedFile::ReplacedFile(const QString& path) : fd_(openLarge(path)) {}

ReplacedFile::~ReplacedFile()
{
    if (fd_ >= 0)
        std::thread([fd = fd_] { ::close(fd); }).detach();
}

void SetWatcher(std::function<void(Step, const QString&)> watcher)
{
    DiskSync::watcher() = std::move(watcher);
}

} // namespace DiskSync
