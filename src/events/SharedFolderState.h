#pragma once
#include <QString>
#include <sys/types.h>

// What the program knows of the shared folder between two loads: where the last good load read it
// from (its device and whether it held the user list), whether it is out of reach now and whether
// the user's own shared changes wait for its return. Plain data and decisions, apart from the
// file system's answers, so that a reader on another thread can fill it in.
class SharedFolderState
{
public:
    // What the folder shows at one look.
    struct Look
    {
        bool folder = false; // a folder is there (a link to one counts: a share may be reached so)
        dev_t device = 0;
        bool userList = false; // "ZovShared.ini" is there
        // It could not be looked at (an I/O error): a share whose server has gone while the mount
        // stays answers so, and that is no sign that the list is gone.
        bool listUnreadable = false;
    };
    // Looks at the folder as it is now.
    static Look LookAt(const QString& folder);

    enum class Reach { Reachable, NoFolder, UserListGone, OtherDevice, Unreadable, NoAnswer };
    // Whether the folder, looking so, is the one the last good load read: a folder that is gone,
    // whose user list cannot be looked at, that lost the user list it had, or that lies on another
    // device now without one (a mount point left empty) is not. A share mounted again may come on
    // another device: with its user list it is the share. A folder never loaded is otherwise taken
    // as it is.
    Reach Judge(const QString& folder, const Look& look) const;
    // Why a folder cannot be reached, in words ("it is not there").
    static QString Describe(Reach reach);

    // Whether a good load read this folder.
    bool ReadFrom(const QString& folder) const;
    // A load read the folder, looking so; true when this ends an outage.
    bool Loaded(const QString& folder, const Look& look);
    // What a finding that the folder cannot be reached is to the outage: its beginning, a new
    // reason within it, or the same again (as every refresh finds it).
    enum class Turn { Began, NewReason, Same };
    Turn Lost(Reach why);
    bool Outage() const { return outage_; }

    bool OwnChangesWaiting() const { return waiting_; }
    void SetOwnChangesWaiting(bool waiting) { waiting_ = waiting; }

private:
    QString folder_; // with a trailing "/"; empty before the first good load
    dev_t device_ = 0;
    bool userList_ = false;
    bool outage_ = false;
    Reach why_ = Reach::Reachable; // the outage's latest reason
    bool waiting_ = false;
};
