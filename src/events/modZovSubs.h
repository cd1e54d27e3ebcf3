#pragma once

class AppContext;

namespace modZovSubs {
// The shared export: rewrites the user's own shared file from the local store's shared events,
// then reloads the shared store from the other users' files. Failures pass to the caller.
void CopyToShared(AppContext& context);
} // namespace modZovSubs
