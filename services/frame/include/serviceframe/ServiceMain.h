#pragma once
// The start of a background program: one instance per family (a second start ends at once),
// and for the services every fatal path (signals, terminate, allocation failure) ends the
// process with exit code -1 at once, so the watchdog sees the heartbeat stop and starts it again.

#include <string>

namespace dud::serviceframe {

// Takes the single-instance lock `mutexName` for the life of the process; false when another
// instance holds it.
bool takeInstanceLock(const std::string& mutexName);

// Routes SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV, SIGTERM, std::terminate and allocation failure
// to _exit(-1); nothing else runs in the handler.
void routeFatalErrors();

} // namespace dud::serviceframe
