#pragma once
#include <QString>
#include <QStringList>
#include <optional>

class AppContext;

// The shared folder's user list, "ZovShared.ini": read and changed on the share's worker, and only
// in a folder that the outage's judgement takes for the share. A change the list does not take now
// waits, kept in the user's folder across runs, and is made again at every refresh tick.
namespace modZovSubs {

enum class UserListRead { Read, Missing, NotRead };
// The list's text, read by the rules of a peer's file. Missing: the folder holds no list, which is
// no list read (the text is empty). NotRead, with a log line and the reason in `why`, where the
// folder is judged out of reach, gave no answer in time or the list could not be read.
UserListRead ReadUserList(AppContext& context, const QString& listFile, QString& text,
                          QString* why = nullptr);

// IDs to add to a user list and to take out of it.
struct UserListChange
{
    QString listFile;
    QStringList add;
    QStringList remove;
};
enum class UserListWrite { Written, Waits };
// Reads the list afresh, so that what others changed meanwhile stays, makes the change and writes
// the list whole, readable by the other users; a missing list is begun only where the judgement
// takes the folder for the share. Where the change cannot be made now it waits, together with any
// change to the same list that waited before it, and `why` says why in words. `users` gets the
// list as written, or nothing where it waits.
// A change that waited for another list is given up: `dropped` gets it, for the user to be told.
UserListWrite ChangeUserList(AppContext& context, const UserListChange& change, QStringList& users,
                             QString& why, std::optional<UserListChange>& dropped);
// The change in words: "add Ann, Bob; take out Cid".
QString DescribeUserListChange(const UserListChange& change);
// Makes the change that waits, where its list is in the shared folder the settings name now;
// true when it was written. One that still cannot be made goes on waiting, logged only. The
// refresh tick calls it, and the program's end once more: it is bounded by the share's time limit
// and shows no message. Whether a change still waits after it is AppContext::UserListWaiting.
bool WriteWaitingUserList(AppContext& context);

} // namespace modZovSubs
