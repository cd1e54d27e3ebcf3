// Whole-file writes to a place the user named (an export, a language template), which may lie in
// a folder other accounts can write, such as /tmp.
#pragma once
#include <QByteArray>
#include <QString>
#include <chrono>

class RuntimeError;

namespace ChosenFile {

// The file a write to `path` lands in, as an absolute path with every link on the way (in the
// file's place or in a folder above it) replaced by where it leads, when each of them is the
// user's own (or the system's). A link another account owns may have been planted to point the
// write at one of the user's files, so it raises RuntimeError 70 with a sentence that names it.
QString Target(const QString& path);

// Writes `bytes` as the whole file at Target(path): a new file beside it, synced and renamed
// over it, so the rename replaces a folder entry and never writes through a link put there
// meanwhile. An existing file keeps its permissions; it is replaced only when its permission bits
// let the user write it, or it is the user's own and so can be made writable; otherwise the
// write gives up with a log line.
// Raises RuntimeError (61 disk full, 70 a foreign link, 75 access, 76 missing folder).
void Write(const QString& path, const QByteArray& bytes);

// How long a write to a place the user named may stand still before its folder counts as not
// answering.
constexpr std::chrono::seconds kTimeToAnswer{30};

// Write done in a child process, the caller's events going on meanwhile: a folder on a mount that
// hangs (FUSE, NFS) holds the child, not the window. A child whose write has not moved on for
// `time` (a slow share that still takes a megabyte in that time goes on) is killed before its
// rename, so the file keeps its old bytes, and RuntimeError 68 says that the folder does not
// answer. A write that moves on but is not done within `most` (where not 0) is ended the same way,
// for a caller who waits for it. Raises as Write does for the rest.
void WriteApart(const QString& path, const QByteArray& bytes, std::chrono::milliseconds time,
                std::chrono::milliseconds most = std::chrono::milliseconds(0));

// Why a write failed, as the end of a sentence naming the file ("it is a link that ...").
QString Reason(const RuntimeError& error);

} // namespace ChosenFile
