#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>
#include <sys/types.h>

// Puts a whole-file write on the disk in order: the new file's bytes before it takes the old
// file's name, and the folder's entry after the rename, so that after a power cut the name
// holds the old file or the new one whole, never an empty one.
namespace DiskSync {

// The system calls a sync makes; another set reaches files another process holds for the program.
struct Calls
{
    int (*open)(const char* path, int flags, mode_t mode);
    int (*fsync)(int fd);
    int (*close)(int fd);
};

// Flushes the bytes of the open file `fd`, which is about to become `path`; false with errno
// set when the disk refused them. A file that cannot be synced at all (a pipe) counts as synced.
bool File(int fd, const QString& path);
bool File(int fd, const QString& path, const Calls& calls);
// Starts putting `length` bytes of the open file `fd` from `from` on the disk, without waiting:
// a large file written in pieces is then mostly on the disk by the time File() waits for it.
void StartWriting(int fd, qint64 from, qint64 length);
// Flushes the entries of the folder that holds `path`, once a rename has put it there. The new
// file is already in place, so a failure here is not reported.
void FolderOf(const QString& path);
void FolderOf(const QString& path, const Calls& calls);
// Syncs the closed file `temp`, renames it to `target` and syncs the folder; false with errno
// set when the file was not synced or not renamed (the temporary file is then left as it was).
bool Rename(const QString& temp, const QString& target);

// Lets the system drop the cached bytes of a large file that a write is about to replace. Kept,
// they outlast the new file's: the old bytes were read, the new only written, and the system
// keeps the bytes read first; the next start then reads the new file from the disk (ten seconds
// at ten million events).
void DropCached(const QString& path);

// Holds a large file that a rename is about to replace. The system gives a file's blocks back
// when its last reference goes, and for a file of a gigabyte that takes a good part of a second:
// held, the file goes when this does, on a thread of its own, instead of inside the rename.
class ReplacedFile
{
public:
    explicit ReplacedFile(const QString& path);
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

private:
    int fd_ = -1;
};

enum class Step { File, Folder };
// Tests see each step here, with the path it is for, just before it is taken; an empty
// function forgets the watcher.
void SetWatcher(std::function<void(Step, const QString& path)> watcher);

} // namespace DiskSync
