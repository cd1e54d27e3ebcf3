#pragma once
#include "SharedUserList.h"

#include <QString>
#include <optional>

// The change to the shared folder's user list that waits for the share, kept in the user's folder
// so that a change the share did not take before the program ended is made by a later run.
namespace UserListChangeRecord {

// Writes `change` to `file`, or removes the file where no change waits; false, logged, where the
// user's folder did not take it.
bool Keep(const QString& file, const std::optional<modZovSubs::UserListChange>& change);
// The change kept in `file`; none where there is no such file or it cannot be read whole.
std::optional<modZovSubs::UserListChange> Read(const QString& file);

} // namespace UserListChangeRecord
