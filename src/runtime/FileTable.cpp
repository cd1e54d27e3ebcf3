/*
 * Keeps a table of open files, indexed by number from 1 to MaxFiles, with slot 0 never used. Open
 * takes the lowest empty slot, and every later call finds its file again through file(), which
 * raises on a number not in use. Files opened for writing go through openOwnerOnly. Text is
 * encoded to Windows-1252 before WriteBytes. Each failure saves errno at once, and ErrorNumberFor
 * turns it into a run-time error number.
 */
#include "FileTable.h"

#include "Cp1252.h"
#include "RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A file written line by line is one of the user's own (the log, the own words): created for its
// owner alone, and an old one of the user's made so too.
bool openOwnerOnly(QFile& file, QIODevice::OpenMode mode)
{
    // Append keeps the old contents and writes at the end; any other mode empties the file. The
    // 0600 mode only applies when O_CREAT makes a new file.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode & QIODevice::Append ? O_APPEND : O_TRUNC);
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), flags, 0600);
    if (fd < 0)
        return false;
    struct stat st;
    // An existing file owned by the effective user is also narrowed to 0600. Another user's file
    // keeps its mode, and a failed fstat or fchmod does not stop the open.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid())
        ::fchmod(fd, 0600);
    // Once this succeeds, QFile owns fd and closes it; on failure fd is closed here.
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}
} // namespace

FileTable::FileTable() = default;
FileTable::~FileTable() = default;

FileTable& FileTable::Instance()
{
    static FileTable table;
    return table;
}

int FileTable::FreeFile() const
{
    // With 1 and 2 open and 3 free, this returns 3.
    for (int n = 1; n <= MaxFiles; ++n)
        if (!files_[n])
            return n;
    throw RuntimeError(rterr::TooManyFiles);
}

int FileTable::ErrorNumberFor(int osError, const QString& path, bool opening)
{
    switch (osError) {
    case ENOENT:
    case ENOTDIR: {
        const QFileInfo info(path);
        // For "a/b.txt", a missing folder "a" gives PathNotFound, while a missing b.txt inside an
        // existing "a" gives FileNotFound.
        return QDir(info.absolutePath()).exists() ? rterr::FileNotFound : rterr::PathNotFound;
    }
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return rterr::DiskFull;
    case EMFILE:
    case ENFILE:
        return rterr::TooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return rterr::PathFileAccess;
    default:
        return opening ? rterr::PathFileAccess : 57;
    }
}

int FileTable::Open(const QString& path, Mode mode)
{
    // Because this runs first, a full table raises TooManyFiles even for an empty path.
    const int n = FreeFile();
    if (path.isEmpty())
        throw RuntimeError(rterr::BadFileNameOrNumber);
    auto f = std::make_unique<QFile>(path);
    QIODevice::OpenMode m = mode == Mode::Input    ? QIODevice::ReadOnly
                            : mode == Mode::Output ? QIODevice::WriteOnly | QIODevice::Truncate
                                                   : QIODevice::WriteOnly | QIODevice::Append;
    if (mode == Mode::Input && !QFileInfo::exists(path))
        throw RuntimeError(ErrorNumberFor(ENOENT, path, true));
    if (QFileInfo(path).isDir())
        throw RuntimeError(rterr::PathFileAccess);
    // Clearing errno keeps a code left over from an earlier call from being reported for this
    // failure.
    errno = 0;
    if (mode == Mode::Input ? !f->open(m) : !openOwnerOnly(*f, m)) {
        const int err = errno;
        throw RuntimeError(ErrorNumberFor(err, path, true));
    }
    files_[n] = std::move(f);
    return n;
}

bool FileTable::IsOpen(int number) const
{
    return number >= 1 && number <= MaxFiles && files_[number];
}

QFile& FileTable::file(int number) const
{
    if (!IsOpen(number))
        throw RuntimeError(rterr::BadFileNameOrNumber);
    return *files_[number];
}

void FileTable::WriteBytes(int number, const QByteArray& bytes)
{
    QFile& f = file(number);
    if (!f.isWritable())
        throw RuntimeError(rterr::BadFileMode);
    errno = 0;
    // A short write counts as a failure, just like an error.
    if (f.write(bytes) != bytes.size())
        throw RuntimeError(ErrorNumberFor(errno, f.fileName(), false));
}

void FileTable::Print(int number, const QString& text)
{
    WriteBytes(number, Cp1252::Encode(text));
}

void FileTable::PrintLine(int number, const QString& text)
{
    QByteArray bytes = Cp1252::Encode(text);
    bytes += "\r\n";
    WriteBytes(number, bytes);
}

QString FileTable::LineInput(int number)
{
    QFile& f = file(number);
    if (!f.isReadable())
        throw RuntimeError(rterr::BadFileMode);
    if (f.atEnd())
        throw RuntimeError(rterr::InputPastEnd);
    QByteArray line;
    char c;
    // A lone LF stays in the line, and CR LF is consumed whole. When the file ends with no CR, the
    // rest of the file is the line.
    while (f.getChar(&c)) {
        if (c == '\r') {
            char next;
            if (f.peek(&next, 1) == 1 && next == '\n')
                f.getChar(&next);
            break;
        }
        line += c;
    }
    return Cp1252::Decode(line);
}

QByteArray FileTable::ReadAll(int number)
{
    QFile& f = file(number);
    if (!f.isReadable())
        throw RuntimeError(rterr::BadFileMode);
    return f.readAll();
}

bool FileTable::Eof(int number) const
{
    return file(number).atEnd();
}

qint64 FileTable::Lof(int number) const
{
    return file(number).size();
}

void FileTable::Close(int number)
{
    if (!IsOpen(number))
        throw RuntimeError(rterr::BadFileNameOrNumber);
    // The entry is moved out before flushing, so the number is free even when the flush raises.
    std::unique_ptr<QFile> f = std::move(files_[number]);
    errno = 0;
    // A file opened only for reading counts as flushed.
    const bool flushed = !f->isWritable() || f->flush();
    // errno is read before close() can overwrite it.
    const int err = errno;
    f->close();
    if (!flushed)
        throw RuntimeError(ErrorNumberFor(err, f->fileName(), false));
}

void FileTable::CloseAll()
{
    for (int n = 1; n <= MaxFiles; ++n)
        if (files_[n]) {
            try {
                Close(n);
            } catch (const RuntimeError&) {
                // Closing everything goes on past a file that could not be flushed.
            }
        }
}
