#pragma once

#include <QString>

class AppContext;
class clsEvent;

namespace modZovSubs {
// The shared export: rewrites the user's own shared file from the local store's shared events,
// then reloads the shared store from the other users' files; nothing while the folder has no owner
// yet. Failures pass to the caller.
void CopyToShared(AppContext& context);
// Whether the shared export takes this live local event: the owner's, in category 0 or marked shared.
bool IsExported(const clsEvent& e, const QString& owner);
} // namespace modZovSubs
