/*
 * Writes a download to a hidden temporary file in its target's folder, syncs it, and renames it
 * onto the target. Failures come out as a RuntimeError chosen from errno, which each step clears
 * first so that a stale value is not reported.
 */
#include "PartFile.h"

#include "runtime/DiskSync.h"
#include "runtime/RuntimeError.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>

namespace {
// ENOSPC and ENOENT get their own errors; anything else, including errno 0 when a call failed
// without setting it, is a file access error.
RuntimeError osError(int err)
{
    switch (err) {
    case ENOSPC:
        return RuntimeError(rterr::DiskFull);
    case ENOENT:
        return RuntimeError(rterr::PathNotFound);
    default:
        return RuntimeError(rterr::PathFileAccess);
    }
}
} // namespace

PartFile::PartFile(const QString& target) : target_(target)
{
    const QFileInfo info(target);
    if (target.isEmpty() || info.isDir())
        throw RuntimeError(rterr::PathFileAccess);
    if (!info.absoluteDir().exists())
        throw RuntimeError(rterr::PathNotFound);
    // The part file sits in the target's own folder, on the same file system, so the rename in
    // Commit can move it in place.
    file_ = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                             QStringLiteral(".XXXXXX"));
    errno = 0;
    if (!file_->open())
        throw osError(errno);
}

PartFile::~PartFile() = default;

void PartFile::Write(const char* bytes, qsizetype size)
{
    errno = 0;
    if (file_->write(bytes, size) != size)
        throw osError(errno);
}

void PartFile::Sync()
{
    // Commit calls Sync as well; the flag keeps a file already synced and closed from being
    // flushed again.
    if (synced_)
        return;
    errno = 0;
    if (!file_->flush() || !DiskSync::File(int(file_->handle()), target_))
        throw osError(errno);
    // The downloads go to the user's folder, whose files are the user's alone.
    file_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file_->close();
    synced_ = true;
}

void PartFile::Commit()
{
    Sync();
    // An earlier package of that name gives its blocks back on a thread of its own, not in the rename.
    const DiskSync::ReplacedFile replaced(target_);
    errno = 0;
    if (std::rename(QFile::encodeName(file_->fileName()).constData(),
                    QFile::encodeName(target_).constData()) != 0)
        throw osError(errno);
    // Until this point, destroying the object removes the part file, so a failed download leaves
    // nothing behind.
    file_->setAutoRemove(false);
    DiskSync::FolderOf(target_);
}
