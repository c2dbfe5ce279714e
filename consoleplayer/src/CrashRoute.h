#pragma once
// Every crash path of the player ends the same way: the system record no longer names the
// player's window and the console's live sound is back.

namespace nsDUD {
struct stDef_SYS_INFO;
}

namespace dud::consoleplayer::internal {

// Installs the signal, terminate and allocation-failure handlers for `sys` (may be null).
// `exitPath` is the normal exit path the terminate and allocation-failure handlers run first.
void routeCrashes(nsDUD::stDef_SYS_INFO* sys, void (*exitPath)());

} // namespace dud::consoleplayer::internal
