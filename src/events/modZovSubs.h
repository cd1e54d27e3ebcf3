#pragma once
#include "SharedFolderState.h"

#include <QString>

class AppContext;
class clsEvent;

namespace modZovSubs {
// The shared export: rewrites the user's own shared file from the local store's shared events,
// then reloads the shared store from the other users' files; nothing while the folder has no owner
// yet. Failures pass to the caller.
// While the shared folder cannot be reached, nothing is written and the user's changes wait.
void CopyToShared(AppContext& context);
// The user's own file in the shared folder as the settings name it now.
QString OwnSharedPath(AppContext& context);
// Writes the user's shared changes that waited for the shared folder, once it can be reached
// again; true when it ran the shared export.
bool WriteWaitingShared(AppContext& context);
// The same once more at the program's end, where nobody is there to answer: no box (its messages
// go to the log), each step bounded by the share worker's time limit. True when nothing waits any
// more; else the changes stay in the events file and a later run writes them.
bool WriteWaitingSharedAtEnd(AppContext& context);
// A write of the user's own file `path` failed with the system's `osError`: the changes wait, and
// where the share can be reached (it refused the write) the user is told once for each reason.
void SharedWriteRefused(AppContext& context, const QString& path, int osError);
// The user's own file was written: a refusal the user was told of is over, and the user told so.
void SharedWriteAccepted(AppContext& context, const QString& path);
// Whether the user list `listFile` names the user: one that does not is told once, and the user's
// shared events are not written while it does not.
void SharedListNames(AppContext& context, const QString& listFile, const QString& owner, bool listed);
// Looks at the shared folder on the share's worker; false when it gave no answer in time.
bool LookAtSharedFolder(AppContext& context, const QString& folder, SharedFolderState::Look& look);
// Whether the shared folder is the one the last good load read and can be reached; where not, it
// is logged and the user told once for each outage. `look` is what the folder showed.
bool ReachSharedFolder(AppContext& context, const QString& folder, SharedFolderState::Look& look);
// The same report for a folder found out of reach otherwise (its user list could not be read).
void SharedFolderLost(AppContext& context, const QString& folder, SharedFolderState::Reach reach);
// A load read the shared folder: an outage ends there, and the user is told.
void SharedFolderLoaded(AppContext& context, const QString& folder, const SharedFolderState::Look& look);
// Whether the shared export takes this live local event: the owner's, in category 0 or marked shared.
bool IsExported(const clsEvent& e, const QString& owner);
} // namespace modZovSubs
