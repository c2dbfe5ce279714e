#pragma once
// How the programs meet the signals that end them: one set of fault signals for every program,
// each program giving its own handler (what it clears, what it writes, its exit code).

#include <platform/DudPlatformExport.h>

#include <initializer_list>

namespace dud::platform {

using SignalHandler = void (*)(int signal);

// Routes SIGABRT, SIGBUS, SIGFPE, SIGILL and SIGSEGV to `handler`. SIGBUS is among them because
// every program that maps a ring can meet one another process truncated. The handler runs on
// the faulting thread: async-signal-safe calls only, and it must end the process.
DUDPLATFORM_EXPORT void routeFatalSignals(SignalHandler handler);

// Routes the signals `which` to `handler`; interrupted system calls restart.
DUDPLATFORM_EXPORT void routeSignals(std::initializer_list<int> which, SignalHandler handler);

} // namespace dud::platform
