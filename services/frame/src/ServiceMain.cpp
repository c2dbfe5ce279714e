#include <serviceframe/ServiceMain.h>

#include <platform/Debug.h>
#include <platform/InstanceLock.h>

#include <csignal>
#include <exception>
#include <memory>
#include <new>
#include <unistd.h>

namespace dud::serviceframe {

namespace {
[[noreturn]] void fatalExit() { _exit(-1); }
void fatalSignal(int) { _exit(-1); }
} // namespace

InstanceStart takeInstanceLock(const std::string& mutexName) {
    // Held until the process ends; the lock goes with it, crash included.
    static auto lock = std::make_unique<platform::InstanceLock>();
    if (lock->tryAcquire(mutexName))
        return InstanceStart::First;
    if (platform::InstanceLock::isHeld(mutexName))
        return InstanceStart::AlreadyRunning;
    platform::debugLine("cannot take the instance lock \"" + mutexName + "\" (see the line before); not starting");
    return InstanceStart::Failed;
}

void routeFatalErrors() {
    std::set_terminate(fatalExit);
    std::set_new_handler(fatalExit);
    struct sigaction sa {};
    sa.sa_handler = fatalSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV, SIGTERM})
        sigaction(sig, &sa, nullptr);
}

} // namespace dud::serviceframe
