#pragma once

class InstanceChannel;

// The new copy's half of the single-instance hand-over.
namespace modInstance {
// True when another copy of this installation runs: it has been told to show itself (or, when it
// cannot be reached, the user has been told), and this copy must end at once.
bool AlreadyRunning(InstanceChannel& channel);
} // namespace modInstance
