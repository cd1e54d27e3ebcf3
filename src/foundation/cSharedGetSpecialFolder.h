#pragma once
#include <QString>

class QWidget;

// The paths of the user's desktop, documents and local application data folders, and a
// private temporary folder for this run. Every path ends in "/".
class cSharedGetSpecialFolder
{
public:
    // The older platform's identifiers of the folders offered here.
    enum FolderId { Desktop = 0, Personal = 5, LocalAppData = 28 };

    // The window arguments are kept for the callers' sake and not used.
    QString DesktopFolder(QWidget* hWnd = nullptr) const { return GetSpecialFolder(Desktop, hWnd); }
    QString MyDocsFolder(QWidget* hWnd = nullptr) const { return GetSpecialFolder(Personal, hWnd); }
    QString LocalAppsFolder(QWidget* hWnd = nullptr) const { return GetSpecialFolder(LocalAppData, hWnd); }

    // A folder of this user's alone (mode 0700), made once per run and removed when the program
    // ends: under the per-user runtime folder when there is one, else under the system's
    // temporary folder. Empty when it cannot be made.
    QString SystemTempFolder(QWidget* hWnd = nullptr) const;

    // The path of a folder by its identifier followed by "/" (so a root gives "//"); empty, with
    // a trail entry, for an identifier that is not known or a folder the system does not name.
    QString GetSpecialFolder(int folderId, QWidget* hWnd = nullptr) const;
};

// The program-wide instance.
cSharedGetSpecialFolder& SpecialFolders();
