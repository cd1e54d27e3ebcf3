#pragma once
#include "SharedFolderState.h"
#include "SharedUserList.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class cSHAREDSettings;
class clsDbXml;
class clsLayers;
class PendingSave;
class ShareWorker;

// What the program shares between its parts for the whole run: the program folder, the settings,
// the category table, the three event stores and the file names the start-up fixes. The start-up
// makes and fills the one the program runs on and passes it on by reference; tests build their
// own. The log is the program-wide Log() (tests install their own there).
class AppContext
{
public:
    AppContext();
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // The user's folder, where everything the program writes lies (beside the executable in a
    // portable copy, else the per-user folder), without a trailing "/".
    QString ProgramFolder;
    // The folder of the resources the program reads (sounds, help, languages), without a
    // trailing "/": beside the executable in a build or a copy, the share folder when installed.
    QString ResourceFolder;
    // The absolute path of the running executable, for the entry that starts it at login; ""
    // where no such entry is kept (tests).
    QString Executable;
    // The folder of the login start entries ($XDG_CONFIG_HOME/autostart); "" where none is kept.
    QString AutostartFolder;
    // Started by the login entry: a silent start whatever the setting SilentStart holds.
    bool StartedAtLogin = false;
    // ProgramFolder + "/Zov.ini".
    QString SettingsFilePath;
    // The data folder's "Events.xml".
    QString LocalEventsFile;
    // "Shared_" + the owner + ".xml", without a folder.
    QString SharedFileName;

    cSHAREDSettings* Settings = nullptr; // the program-wide store unless a test gives its own
    std::unique_ptr<clsLayers> CategoryTable;
    std::unique_ptr<clsDbXml> LocalEvents;
    std::unique_ptr<clsDbXml> SharedEvents;
    // Whether the shared folder is the one last read and can be reached, for the whole run: the
    // stores made anew keep it.
    SharedFolderState SharedState;
    std::unique_ptr<clsDbXml> ExpiredEvents;
    // The user's change to the user list that the list did not take yet (modZovSubs::ChangeUserList).
    std::optional<modZovSubs::UserListChange> UserListWaiting;

    cSHAREDSettings& settings() const;
    // The setting Owner, read without a default ("" when unset).
    QString Owner() const;
    // The shared folder: the setting SharedDataPath, or the program folder when it is unset.
    QString SharedFolder() const;
    // A Boolean setting read through the run time's conversion ("True", " -1 ", ...); a value that
    // reads as no flag counts as the default.
    bool Flag(const QString& key, bool defaultValue) const;
    // The data folder: the setting DataPath, or the program folder when it is unset or names a
    // folder that is not the user's own (DataPathRefusal), whose events may run a file.
    QString DataFolder() const;
    // Why the folder the setting DataPath names is not used, in words ("can be written by other
    // users"); "" when it is unset, the user's own folder or not there at all. Judged once for
    // each value of the setting, so the files of a run stay in one folder.
    QString DataPathRefusal() const;
    // Why a file of the user's may not be written into its folder now, in words that name the
    // folder: the folder or one above it is no longer the user's own (another account could have
    // put its own folder in its place). "" when the write may go ahead. Judged at every call.
    QString WriteRefusal(const QString& file) const;
    // The local event file in a data folder.
    static QString EventFileIn(const QString& folder);
    // The size of the event file a start with this user's folder loads, told before the program
    // runs (from its settings file alone); 0 where there is none.
    static qint64 EventFileBytesAt(const QString& programFolder);
    // The largest peer's shared file that is read, in bytes: the setting SharedFileLimitMB in
    // megabytes, 256 when it is unset or not a positive number.
    qint64 SharedFileLimit() const;

    // The setting SilentStart, or true when started at login.
    bool SilentStart() const;

    // Sets the user's folder and the settings file path from it; the resources lie there too
    // until SetResourceFolder says otherwise.
    void SetProgramFolder(const QString& folder);
    void SetResourceFolder(const QString& folder);
    // Creates the category table and the three stores with their role flags, once any save
    // still being written from the stores it replaces is done; the shared folder's state is kept
    // in the user's folder from then on.
    void CreateStores();
    // Reads and keeps from now on, in the user's folder, what the shared folder's last good load
    // found, and takes in a change to its user list that an earlier run left waiting (the start
    // calls it before anything looks at the shared folder; CreateStores too).
    void KeepSharedState();
    // The copy of the peers' events of the last good load of the shared folder, in the user's
    // folder: their alarms fire from it after a start while the folder is away. "" without one.
    QString LastPeersFile() const;
    // Where the change to the user list that waits for the share is kept between runs. "" without
    // a user's folder.
    QString UserListChangeFile() const;

    // The save the start-up leaves to a thread of its own (clsDbXml::SaveDBInBackground).
    PendingSave& Saving() { return *saving_; }
    // Returns once that save is written and finished. Every save, every change to the stores or
    // their events, the category table's changes, a backup and the shut-down call it first.
    void WaitForPendingSave();
    // The shared folder's file-system work, waited for only so long (a share may hang), for the
    // folder the settings name now. A job still running on a folder the user left is left to end
    // on its own and its answer dropped: the new folder never waits behind it.
    ShareWorker& ShareIO();
    // The same for another folder (the settings' dialog reads the one typed there).
    ShareWorker& ShareIO(const QString& folder);
    // The same for the shared export a save does on its own thread: a worker apart, so that the
    // window thread's jobs never find it busy; its late answers come to the window thread. On the
    // window thread; it leaves a folder only while no save runs.
    ShareWorker& SaveShareIO();
    // Runs on the window thread when a load of the shared store that came too late has been
    // taken in, so that what shows it is filled again; may be empty.
    std::function<void()> SharedEventsLoadedLate;

private:
    static QString settingsFileIn(const QString& folder);
    mutable QString judgedDataPath_;
    mutable QString dataPathRefusal_;
    // Gone after the save whose thread hands it jobs.
    std::unique_ptr<ShareWorker> saveShareWorker_;
    // The folders, with a trailing "/", that the workers' jobs were last given.
    QString saveShareFolder_;
    QString shareFolder_;
    // Gone before the stores its thread writes from.
    std::unique_ptr<PendingSave> saving_;
    // After the stores: gone before them, with the late answers still queued for them.
    std::unique_ptr<ShareWorker> shareWorker_;
};
