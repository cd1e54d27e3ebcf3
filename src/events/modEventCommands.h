#pragma once
#include <QString>
#include <QStringList>

class AppContext;

// The main window's delete and push commands on the local and expired stores, and the filling of
// a list of user IDs, each on the context it is given.
namespace modZovSubs {

// Whether a user ID can serve as one file-name component ("Shared_" + ID + ".xml"): not empty
// or blanks only, at most 32 characters, not "." or "..", and free of / \ : * ? " < > |, NUL
// and control characters.
bool IsSafeUserID(const QString& id);

// Soft-deletes the expired event with this ID and saves the expired file; an unknown ID
// changes nothing.
void DeleteExpiredEvent(AppContext& context, const QString& ID);

// Soft-deletes the local event with this ID and saves the local file (and so the shared
// export). In networked mode an event of another owner is refused with a message instead.
void DeleteEvent(AppContext& context, const QString& ID);

// Moves the event to its next occurrence after its current due date and keeps it in the local
// store; from the expired list it leaves the expired store. Failures pass to the caller.
void PushEvent(AppContext& context, const QString& ID, bool FromExpiredList);

// Replaces the list's entries with the user IDs of a user list text, one per line, the user's
// own ID left out unless IncludeMe. Lines that are no safe user ID are skipped with a log line.
void FillUserList(AppContext& context, const QString& UserIDs, QStringList& List, bool IncludeMe);

} // namespace modZovSubs
