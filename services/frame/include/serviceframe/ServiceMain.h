#pragma once
// The start of a background program: one instance per family (a second start ends at once),
// and for the services every fatal path (signals, terminate, allocation failure) ends the
// process with exit code -1 at once, so the watchdog sees the heartbeat stop and starts it again.

#include <string>

namespace dud::serviceframe {

enum class InstanceStart {
    First,            // the lock is ours for the life of the process
    AlreadyRunning,   // another instance holds it: end quietly (exit code 0)
    Failed,           // it cannot be taken (no usable runtime folder): said on the diagnostic
                      // output; end with a non-zero exit code
};

// Takes the single-instance lock `mutexName` for the life of the process.
InstanceStart takeInstanceLock(const std::string& mutexName);

// Routes SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV, SIGTERM, std::terminate and allocation failure
// to _exit(-1); nothing else runs in the handler.
void routeFatalErrors();

} // namespace dud::serviceframe
