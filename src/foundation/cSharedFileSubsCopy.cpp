#include "Trap.h"
#include "cSHAREDDelay.h"
#include "cSharedFileSubs.h"
#include "cSharedLogging.h"
#include "runtime/DiskSync.h"
#include "runtime/FileTable.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
const char* kModule = "cFile";
constexpr qint64 kBlock = 256000;
constexpr qint64 kReportEvery = 1500000;
constexpr int kFileAlreadyExists = 58;
constexpr int kDeviceIO = 57;

cSHAREDDelay& pump()
{
    static cSHAREDDelay delay;
    return delay;
}

qint64 secondsOf(OleDate d)
{
    return qint64(d.DayNumber()) * 86400 + d.SecondOfDay();
}

// The run-time number for a failed file call: errno when the call left one, else what Qt
// says about the device.
int errorNumber(int err, const QFileDevice& device, const QString& path, bool opening)
{
    if (err != 0)
        return FileTable::ErrorNumberFor(err, path, opening);
    switch (device.error()) {
    case QFileDevice::ResourceError:
        return rterr::DiskFull;
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
        return rterr::PathFileAccess;
    default:
        return kDeviceIO;
    }
}

// Two names for one file (the same name, a link, a second hard link).
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

QFile* handleFor(const std::map<long, std::unique_ptr<QFile>>& handles, long fileNumber)
{
    const auto it = handles.find(fileNumber);
    return it == handles.end() ? nullptr : it->second.get();
}

QStorageInfo volumeOf(const QString& path)
{
    return path.isEmpty() ? QStorageInfo() : QStorageInfo(path);
}
} // namespace

long cSharedFileSubs::CopyFileWithRetCode(const QString& sourcefilename, const QString& destFilename,
                                          CopyStatus* statusBar)
{
    QString dest = destFilename;
    if (FileOnly(dest).isEmpty() && !dest.isEmpty())
        dest = AddSlashIfMissing(dest) + FileOnly(sourcefilename);

    if (!FileExists(sourcefilename)) {
        Log().LogEvent(sourcefilename + QStringLiteral(" doesn't exist, can't copy it"));
        return rterr::FileNotFound;
    }
    // Copying a file onto itself would only risk it.
    if (sameFile(sourcefilename, dest))
        return rterr::PathFileAccess;
    if (QFileInfo::exists(dest) && !MakeReadWrite(dest)) {
        Log().LogEvent(dest +
                       QStringLiteral(" is read only, can't change it to read write, can't update it"));
        return rterr::PathFileAccess;
    }

    try {
        CopyFileSize = 0;
        CopyFileProgress = 0;
        QFile in(sourcefilename);
        errno = 0;
        if (!in.open(QIODevice::ReadOnly))
            return errorNumber(errno, in, sourcefilename, true);
        const QDateTime kept = QFileInfo(sourcefilename).lastModified();
        const qint64 length = in.size();
        CopyFileSize = double(length);

        // The copy goes to a temporary file beside the destination and replaces it only when
        // complete, so a failed copy leaves the old destination whole.
        QSaveFile out(dest);
        out.setDirectWriteFallback(false);
        errno = 0;
        if (!out.open(QIODevice::WriteOnly))
            return errorNumber(errno, out, dest, true);

        QByteArray buffer;
        auto moveBlock = [&](qint64 size) -> int {
            buffer.resize(size);
            errno = 0;
            const qint64 got = in.read(buffer.data(), size);
            if (got < 0)
                return errorNumber(errno, in, sourcefilename, false);
            // A source that shrank while it was copied is not copied at all.
            if (got < size)
                return rterr::InputPastEnd;
            errno = 0;
            if (out.write(buffer.constData(), size) != size)
                return errorNumber(errno, out, dest, false);
            return 0;
        };

        qint64 remaining = length;
        qint64 copied = 0;
        qint64 sinceReport = 0;
        while (remaining > kBlock) {
            if (const int failed = moveBlock(kBlock))
                return failed;
            remaining -= kBlock;
            copied += kBlock;
            sinceReport += kBlock;
            CopyFileProgress = double(copied);
            if (sinceReport >= kReportEvery) {
                Q_EMIT Progress(long(remaining), long(copied), dest);
                if (statusBar)
                    statusBar->Show(double(copied), double(length), sourcefilename);
                pump().RegularDoEvents();
                sinceReport = 0;
            }
        }
        if (remaining > 0) {
            if (const int failed = moveBlock(remaining))
                return failed;
        }
        CopyFileProgress = double(length);

        // The time is set on the finished data, which the rename then carries over.
        errno = 0;
        if (!out.flush())
            return errorNumber(errno, out, dest, false);
        out.setFileTime(kept, QFileDevice::FileModificationTime);
        errno = 0;
        if (!DiskSync::File(int(out.handle()), dest))
            return errorNumber(errno, out, dest, false);
        errno = 0;
        if (!out.commit())
            return errorNumber(errno, out, dest, false);
        DiskSync::FolderOf(dest);
        return 0;
    } catch (const RuntimeError& e) {
        return e.Number();
    } catch (const std::exception& e) {
        return AsRuntimeError(e).Number();
    }
}

bool cSharedFileSubs::CopyFile(const QString& sourcefilename, const QString& destFilename,
                               CopyStatus* statusBar)
{
    long result = -1;
    Trap("CopyFile", kModule, [&] { result = CopyFileWithRetCode(sourcefilename, destFilename, statusBar); });
    return result == 0;
}

bool cSharedFileSubs::CopyFileIfNewer(const QString& sourcefilename, const QString& destFilename)
{
    bool copied = false;
    Trap("CopyFileIfNewer", kModule, [&] {
        // A destination folder means the file of the source's name in it, as for the copy.
        QString dest = destFilename;
        if (FileOnly(dest).isEmpty() && !dest.isEmpty())
            dest = AddSlashIfMissing(dest) + FileOnly(sourcefilename);
        if (secondsOf(FileDate(sourcefilename)) > secondsOf(FileDate(dest)))
            copied = CopyFile(sourcefilename, dest);
    });
    return copied;
}

bool cSharedFileSubs::MoveFile(const QString& sourcefilename, const QString& destFilename)
{
    bool moved = false;
    Trap("MoveFile", kModule, [&] {
        const QByteArray from = QFile::encodeName(sourcefilename);
        const QByteArray to = QFile::encodeName(destFilename);
        // The system refuses to replace an existing destination, with no gap between a test
        // and the move.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            moved = true;
            return;
        }
        int err = errno;
        if (err == EINVAL || err == ENOSYS) {
            // A file system that cannot refuse by itself: test first.
            if (QFileInfo::exists(destFilename) || QFileInfo(destFilename).isSymLink())
                throw RuntimeError(kFileAlreadyExists);
            if (::rename(from.constData(), to.constData()) == 0) {
                moved = true;
                return;
            }
            err = errno;
        }
        if (err == EEXIST || err == ENOTEMPTY)
            throw RuntimeError(kFileAlreadyExists);
        if (!QFileInfo::exists(sourcefilename) && !QFileInfo(sourcefilename).isSymLink())
            throw RuntimeError(FileTable::ErrorNumberFor(ENOENT, sourcefilename, true));
        if (err != EXDEV)
            throw RuntimeError(FileTable::ErrorNumberFor(err, destFilename, true));

        // Another file system: copy, then remove the source; a source that cannot be removed
        // takes the copy back, so the file is never in both places.
        if (!QFileInfo(sourcefilename).isFile())
            throw RuntimeError(rterr::PathFileAccess);
        if (QFileInfo::exists(destFilename))
            throw RuntimeError(kFileAlreadyExists);
        const long copiedCode = CopyFileWithRetCode(sourcefilename, destFilename, nullptr);
        if (copiedCode != 0)
            throw RuntimeError(int(copiedCode));
        errno = 0;
        if (!QFile::remove(sourcefilename)) {
            const int removeErr = errno;
            QFile::remove(destFilename);
            throw RuntimeError(
                FileTable::ErrorNumberFor(removeErr ? removeErr : EACCES, sourcefilename, false));
        }
        moved = true;
    });
    return moved;
}

void cSharedFileSubs::CopyFolder(const QString& sourceFolder, const QString& destFolder, const QString&,
                                 OleDate)
{
    const QString source = AddSlashIfMissing(sourceFolder);
    const QString dest = AddSlashIfMissing(destFolder);
    if (source.isEmpty() || dest.isEmpty())
        return;
    ColPtr files;
    FillFilesRecursed(source, QString(), QString(), files);
    for (qsizetype i = 1; i <= files->Count(); ++i) {
        // A copy, not a reference: the copy below lets window messages through.
        const QString entry = files->Item(i).asString();
        // The listing separates with "/" only; a "\" is part of a Linux file name.
        const qsizetype slash = entry.lastIndexOf(QLatin1Char('/'));
        const QString target = AddSlashIfMissing(dest + entry.left(slash + 1));
        MkMissingDir(target);
        CopyFile(source + entry, target + entry.mid(slash + 1));
    }
    files.reset();
}

bool cSharedFileSubs::SetFileDateTime(const QString& filename, OleDate theDate) const
{
    if (!FileExists(filename))
        return false;
    const QDateTime local = theDate.ToQDateTime();
    if (!local.isValid())
        return false;
    // Only the modification time changes; the access time is left as it is. This needs no
    // write access to the file, only ownership.
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(local.toSecsSinceEpoch());
    return ::utimensat(AT_FDCWD, QFile::encodeName(filename).constData(), times, 0) == 0;
}

QString cSharedFileSubs::GetShortName(const QString& longFileName) const
{
    // Linux has no short names: an existing path is its own short form.
    return !longFileName.isEmpty() && QFileInfo::exists(longFileName) ? longFileName : QString();
}

void cSharedFileSubs::API_OpenFile(const QString& filename, long& fileNumber, qint64& fileSize)
{
    fileNumber = -1;
    if (filename.isEmpty())
        return;
    // Unbuffered, so every read and write reaches the file at once, as a system handle's do.
    auto file = std::make_unique<QFile>(filename);
    if (!file->open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return;
    long number = 1;
    while (handles_.count(number))
        ++number;
    fileSize = file->size();
    handles_[number] = std::move(file);
    fileNumber = number;
}

// An unknown handle gives -1, as a failed system call would give its failure value.
void cSharedFileSubs::API_FileSize(long fileNumber, qint64& fileSize)
{
    QFile* f = handleFor(handles_, fileNumber);
    fileSize = f ? f->size() : -1;
}

void cSharedFileSubs::API_ReadFile(long fileNumber, qint64 position, long& blockSize, QByteArray& data)
{
    QFile* f = handleFor(handles_, fileNumber);
    if (!f || blockSize <= 0 || position < 0 || !f->seek(position)) {
        blockSize = 0;
        return;
    }
    // Data is a buffer: it grows to hold the block and keeps its bytes beyond what was read.
    if (data.size() < blockSize)
        data.resize(blockSize);
    const qint64 got = f->read(data.data(), blockSize);
    blockSize = got < 0 ? 0 : long(got);
}

void cSharedFileSubs::API_WriteFile(long fileNumber, qint64 position, long& blockSize, QByteArray& data)
{
    QFile* f = handleFor(handles_, fileNumber);
    // Never more than Data holds, whatever BlockSize says.
    const qint64 size = std::min<qint64>(blockSize, data.size());
    if (!f || size <= 0 || position < 0 || !f->seek(position)) {
        blockSize = 0;
        return;
    }
    const qint64 put = f->write(data.constData(), size);
    blockSize = put < 0 ? 0 : long(put);
}

void cSharedFileSubs::API_SetEndOfFile(long fileNumber, qint64 position)
{
    QFile* f = handleFor(handles_, fileNumber);
    if (!f || position < 0)
        return;
    if (f->resize(position))
        f->seek(position);
}

void cSharedFileSubs::API_CloseFile(long fileNumber)
{
    handles_.erase(fileNumber);
}

QString cSharedFileSubs::VolumeLabel(const QString& drive) const
{
    const QStorageInfo volume = volumeOf(drive);
    return volume.isValid() && volume.isReady() ? volume.name() : QString();
}

double cSharedFileSubs::DiskFree(const QString& driveletter) const
{
    const QStorageInfo volume = volumeOf(driveletter);
    return volume.isValid() && volume.isReady() ? double(volume.bytesFree()) / 1000.0 : 0.0;
}

double cSharedFileSubs::DiskSize(const QString& driveletter) const
{
    const QStorageInfo volume = volumeOf(driveletter);
    return volume.isValid() && volume.isReady() ? double(volume.bytesTotal()) / 1000.0 : 0.0;
}
