#pragma once
#include <QString>
#include <functional>

// Puts a whole-file write on the disk in order: the new file's bytes before it takes the old
// file's name, and the folder's entry after the rename, so that after a power cut the name
// holds the old file or the new one whole, never an empty one.
namespace DiskSync {

// Flushes the bytes of the open file `fd`, which is about to become `path`; false with errno
// set when the disk refused them. A file that cannot be synced at all (a pipe) counts as synced.
bool File(int fd, const QString& path);
// Flushes the entries of the folder that holds `path`, once a rename has put it there. The new
// file is already in place, so a failure here is not reported.
void FolderOf(const QString& path);
// Syncs the closed file `temp`, renames it to `target` and syncs the folder; false with errno
// set when the file was not synced or not renamed (the temporary file is then left as it was).
bool Rename(const QString& temp, const QString& target);

enum class Step { File, Folder };
// Tests see each step here, with the path it is for, just before it is taken; an empty
// function forgets the watcher.
void SetWatcher(std::function<void(Step, const QString& path)> watcher);

} // namespace DiskSync
