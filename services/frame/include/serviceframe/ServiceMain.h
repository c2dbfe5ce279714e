#pragma once
// The start of a background program: one instance per family (a second start ends at once),
// and for the services every fatal path (signals, terminate, allocation failure) ends the
// process with exit code -1 at once, so the watchdog sees the heartbeat stop and starts it again.
// SIGTERM and SIGINT end a program in order instead: its event loop ends, its objects release
// their shared memory, lock files and sockets, and the exit code is 0.

#include <string>

class QCoreApplication;

namespace dud::serviceframe {

enum class InstanceStart {
    First,            // the lock is ours for the life of the process
    AlreadyRunning,   // another instance holds it: end quietly (exit code 0)
    Failed,           // it cannot be taken (no usable runtime folder): said on the diagnostic
                      // output; end with a non-zero exit code
};

// Takes the single-instance lock `mutexName` for the life of the process.
InstanceStart takeInstanceLock(const std::string& mutexName);

// Routes SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, std::terminate and allocation failure to
// _exit(-1); nothing else runs in the handler. SIGINT and SIGTERM end with code 0 at once until
// endOnTermination() is called.
void routeFatalErrors();

// From now on SIGINT and SIGTERM quit `app`'s event loop (through a pipe the handler writes to),
// so main() returns and everything is released in order.
void endOnTermination(QCoreApplication& app);

} // namespace dud::serviceframe
