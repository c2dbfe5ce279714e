#pragma once
// Every crash path of the player, and SIGINT and SIGTERM, end the same way: the system record no
// longer names the player's window, the console's live sound is back and the player's lock file is
// gone (nothing of the ended player stays in the runtime folder).

namespace nsDUD {
struct stDef_SYS_INFO;
}

namespace dud::platform {
class InstanceLock;
}

namespace dud::consoleplayer::internal {

// Installs the signal, terminate and allocation-failure handlers for `sys` (may be null) and the
// player's `lock` (lives as long as the process). `exitPath` is the normal exit path the terminate
// and allocation-failure handlers run first.
void routeCrashes(nsDUD::stDef_SYS_INFO* sys, const platform::InstanceLock& lock, void (*exitPath)());
// The lock routeCrashes was given is about to be released and destroyed: the handlers leave it.
void forgetLock();

} // namespace dud::consoleplayer::internal
