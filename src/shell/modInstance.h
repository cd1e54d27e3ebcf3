#pragma once

class InstanceChannel;

// The new copy's half of the single-instance hand-over.
namespace modInstance {
// -1 when no other copy runs on the user's folder: this copy holds the lock and starts. Otherwise
// the exit status for this copy, which must end at once without writing anything: 0 when the
// running copy was told to show itself, 1 when it could not be reached or the lock could not be
// taken (the user has been told).
int HandOver(InstanceChannel& channel);
} // namespace modInstance
