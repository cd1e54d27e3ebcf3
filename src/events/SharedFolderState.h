#pragma once
#include <QString>
#include <QtGlobal>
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
        bool entries = false; // it holds anything: an empty folder is what an unmounted share leaves
        bool ownFile = false; // the user's own shared file, "Shared_<ID>.xml", is there
    };
    // Looks at the folder as it is now, for the user with the ID `owner`.
    static Look LookAt(const QString& folder, const QString& owner);

    enum class Reach { Reachable, NoFolder, UserListGone, OtherDevice, Unreadable, NoAnswer };
    // Whether the folder, looking so, is the one the last good load read: a folder that is gone,
    // whose user list cannot be looked at, that lost the user list it had, or that lies on another
    // device now without one and looks like a mount point left empty (nothing in it, or not the
    // user's own file the last load saw there) is not. A share mounted again may come on another
    // device: with its user list, or with what the last load saw, it is the share. A folder never
    // loaded is otherwise taken as it is.
    Reach Judge(const QString& folder, const Look& look) const;
    // Why a folder cannot be reached, in words ("it is not there").
    static QString Describe(Reach reach);
    // Why a reachable share refused a write, in words, from the system's error number.
    static QString DescribeRefusal(int osError);

    // Keeps what the last good load found, and whether the user's changes wait, in `file` (in the
    // user's folder, mode 0600) from now on, so that a start while the share is away knows it:
    // reads what an earlier run left there. The memory is for one folder path: a good load of
    // another folder replaces it.
    void KeepIn(const QString& file);

    // Whether a good load read this folder (in this run or one before).
    bool ReadFrom(const QString& folder) const;
    // A load read the folder, looking so; true when this ends an outage.
    bool Loaded(const QString& folder, const Look& look);
    // What a finding that the folder cannot be reached is to the outage: its beginning, a new
    // reason within it, or the same again (as every refresh finds it).
    enum class Turn { Began, NewReason, Same };
    // `now` is when it was found (see TellOutage).
    struct Moment
    {
        qint64 monotonicMs = 0;
        qint64 wallMs = 0;
    };
    Turn Lost(Reach why, Moment now);
    Turn Lost(Reach why);
    bool Outage() const { return outage_; }
    // Whether the user was told of the outage under way.
    bool OutageTold() const { return outageTold_; }
    // Whether the outage is to be told now: once, when a finding comes at least QuietMs after its
    // beginning on either clock (a clock set forward only tells it sooner). A server that
    // reconnects within a refresh or two is no outage to tell; the peers' events and their alarms
    // stay meanwhile.
    bool TellOutage(Moment now);
    static constexpr qint64 QuietMs = 60000;

    bool OwnChangesWaiting() const { return waiting_; }
    void SetOwnChangesWaiting(bool waiting);
    // A write the reachable share refused, with the reason in words: true where the user is to be
    // told (a new reason). Accepted: the share took the write; true where a refusal was told.
    bool Refused(const QString& why);
    bool Accepted();
    // Whether a good load's user list names the user's ID `owner`; true where it named that ID
    // before and does not now: the user, taken out of it, is to be told once and shares nothing
    // until it names the ID again.
    bool Listed(const QString& owner, bool listed);
    bool Unlisted(const QString& owner) const
    {
        return unlisted_ && listedAs_.compare(owner, Qt::CaseInsensitive) == 0;
    }

private:
    void remember() const;

    QString folder_; // with a trailing "/"; empty before the first good load
    dev_t device_ = 0;
    bool userList_ = false;
    bool ownFile_ = false; // the last good load saw the user's own file there
    bool outage_ = false;
    Reach why_ = Reach::Reachable; // the outage's latest reason
    Moment lost_;                  // when the outage began
    bool outageTold_ = false;
    bool waiting_ = false;
    QString listedAs_;      // the user's ID as the last good load's list named it; "" where none
    bool unlisted_ = false; // that ID was taken out of the list
    QString refused_;       // the reason of the refusal the user was told of
    QString memory_;        // the file that keeps the last good load; "" where none is kept
};
