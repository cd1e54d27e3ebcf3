// Whether this session has a message bus to talk to, asked without connecting to it.
#pragma once

namespace SessionBus {

// The bus's address is in the environment, or the user's runtime folder holds the bus socket that
// systemd's user session makes. Without either, Qt would still start its bus thread only to find
// nothing there.
bool Reachable();

} // namespace SessionBus
