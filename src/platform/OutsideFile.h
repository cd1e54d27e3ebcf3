#pragma once
#include <QByteArray>
#include <QString>
#include <chrono>

// Reads a file that came from elsewhere within a cap, and only when it is a regular file: a
// device, a FIFO, a folder or a socket is refused before anything is read from it.
namespace OutsideFile {

enum class Refusal { None, CannotOpen, NotAFile, TooLarge, ReadFailed };

struct Read
{
    QByteArray Bytes;
    Refusal Why = Refusal::None;
    // Why not, as the end of a sentence about the file ("it is a folder, not a file"); "" when read.
    QString Reason;
};

// The whole file when it holds at most `cap` bytes. A link to a regular file is followed: the
// user chose it.
Read ReadAll(const QString& path, qint64 cap);

// ReadAll done in a child process, the caller's events going on meanwhile: a file on a mount
// that hangs (FUSE, NFS) waits there, not in the window, and is given up after `time`.
Read ReadApart(const QString& path, qint64 cap, std::chrono::milliseconds time);

} // namespace OutsideFile
