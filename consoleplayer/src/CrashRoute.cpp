/*
 * Ends the process in an orderly way on a crash or a stop signal: it resets the player's fields in
 * shared memory, removes the lock file and exits with 255.
 */
#include "CrashRoute.h"

#include <consoleshared/CShareMemSystem.h>

#include <platform/FatalSignals.h>
#include <platform/InstanceLock.h>

#include <csignal>
#include <exception>
#include <new>

#include <unistd.h>

namespace dud::consoleplayer::internal {

namespace {

nsDUD::stDef_SYS_INFO* volatile g_pSys = nullptr;
// Not owned; forgetLock must be called before the lock is destroyed.
const platform::InstanceLock* volatile g_pLock = nullptr;
void (*g_fnExitPath)() = nullptr;

// Async-signal-safe: two plain stores, the lock file's unlink and _exit.
void onSignal(int) {
    if (nsDUD::stDef_SYS_INFO* sys = g_pSys) {
        sys->hWndPlayer = 0;
        sys->byAudioSource = 1;
    }
    if (const platform::InstanceLock* lock = g_pLock)
        lock->removeFileForExit();
    _exit(255);
}

[[noreturn]] void onFatal() {
    // Run only for terminate and failed allocation, not from a signal handler.
    if (g_fnExitPath)
        g_fnExitPath();
    onSignal(0);
    _exit(255);
}

} // namespace

void routeCrashes(nsDUD::stDef_SYS_INFO* sys, const platform::InstanceLock& lock, void (*exitPath)()) {
    // The pointers are set before the handlers that read them are installed.
    g_pSys = sys;
    g_pLock = &lock;
    g_fnExitPath = exitPath;
    platform::routeFatalSignals(onSignal);
    platform::routeSignals({SIGINT, SIGTERM}, onSignal);
    std::set_terminate(onFatal);
    std::set_new_handler(onFatal);
}

void forgetLock() { g_pLock = nullptr; }

} // namespace dud::consoleplayer::internal
