#pragma once
#include <QString>
#include <functional>

class AppContext;

// Backups of the data files into zip archives in the folder "Autobackups" beside the program.
namespace modBackupZov {

// The folder the backups go to: the program folder's "Autobackups".
QString BackupFolder(const AppContext& context);

// The archive a backup of this kind writes today: the program folder's "Autobackups/", the
// abbreviated weekday name of the current date in the user's language, a blank, the kind and
// ".zip" ("Mon Manual.zip"), so a backup on the same weekday a week later replaces it. Raises
// 5 for a kind that is not usable as part of a file name.
QString BackupArchivePath(const AppContext& context, const QString& kind);

// Archives the context's local and expired event files, its settings file, the log, the to-do list and
// the two older event files ("Autobackup" at start-up, "Manual" from the main window). True
// with the log line "Backup to <archive> complete" when the archive was written; any failure
// gives false with "Backup to <archive> failed". Failures of single steps go to the trail.
bool BackupDataToZip(const AppContext& context, const QString& kind);

// The same backup without waiting for the archive: the files are opened at once, so the archive
// holds them as they are now whatever the program does to them next, and compressed on a thread
// of its own once the event loop first waits, at the lowest priority. Files unchanged since the last
// archive of this kind (its record "<kind>.last" beside the archives) are taken from it as they
// are, and when none changed that archive becomes today's without any compression. The log line
// comes when the archive is written or failed, on this thread, and then `done` runs with the
// result. A backup still running when another starts is finished first.
void StartBackupDataToZip(const AppContext& context, const QString& kind, std::function<void(bool)> done);
// Waits for the backup started above, if it still runs, and tells its result (at shut-down).
void FinishBackups();

} // namespace modBackupZov
