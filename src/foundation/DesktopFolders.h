// Where the program's resources and the user's own files lie, by the desktop's folder conventions.
#pragma once
#include <QProcessEnvironment>
#include <QString>

namespace DesktopFolders {

// The name of the program's own folder under the installation's share folder and under the
// user's data folder.
inline constexpr char kFolderName[] = "brevant";

struct Places
{
    QString Resources;     // help, languages, sounds, icons: read only
    QString User;          // settings, log, events, backups: everything the program writes
    bool Portable = false; // the user's files lie beside the executable
};

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not an absolute path.
QString DataHome(const QProcessEnvironment& env);
// $XDG_CONFIG_HOME, or ~/.config when it is unset or not an absolute path.
QString ConfigHome(const QProcessEnvironment& env);

// The two folders for an executable in `executableFolder`. A folder that already holds "Zov.ini"
// is a portable copy and keeps the user's files beside the executable; otherwise they go to the
// per-user folder. Resources lie beside the executable in a build or a copy, and under the
// installation's share folder (found relative to the executable) when installed. Nothing is made.
Places Find(const QString& executableFolder, const QProcessEnvironment& env);

// Makes the user's folder, and any missing folder above it, readable by its owner alone. Gives ""
// when it is the user's own folder afterwards, else why not in words ("is a link"): a folder
// that is there keeps its owner and mode, which only the user decides.
QString MakeUserFolder(const QString& folder);

} // namespace DesktopFolders
