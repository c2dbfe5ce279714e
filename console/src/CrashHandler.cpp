/*
 * Keeps the process-wide state that the signal handlers need: a pointer to the field to clear and
 * the two ends of a pipe. The handlers do no more than a store, a write or an exit.
 */
#include "CrashHandler.h"

#include <platform/FatalSignals.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace dud::console::internal {

namespace {

std::atomic<uint64_t*> g_windowIdField{nullptr};
int g_pipe[2] = {-1, -1};

[[noreturn]] void crashExit() {
    if (uint64_t* field = g_windowIdField.load(std::memory_order_relaxed))
        *static_cast<volatile uint64_t*>(field) = 0;
    // _exit skips static destructors and atexit functions, which must not run inside a signal
    // handler.
    _exit(255);
}

void onFatalSignal(int) { crashExit(); }

void onCloseSignal(int) {
    // write may change errno, which the interrupted code might be about to read.
    const int saved = errno;
    const char byte = 1;
    // The pipe does not block: if it is full the byte is dropped, and the read end is readable
    // anyway.
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void installFatalHandlers() {
    if (g_pipe[0] >= 0)
        return;
    // Without a pipe the close signals below are not rerouted, and a later call tries again.
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_pipe[0] = g_pipe[1] = -1;
    std::set_terminate([] { crashExit(); });
    // An allocation that fails ends here, where it failed, rather than unwinding through code
    // that may catch it half-way.
    std::set_new_handler([] { crashExit(); });

    platform::routeFatalSignals(onFatalSignal);
    if (g_pipe[1] >= 0)
        platform::routeSignals({SIGINT, SIGTERM}, onCloseSignal);
}

void setWindowIdToClear(uint64_t* field) {
    g_windowIdField.store(field, std::memory_order_relaxed);
}

int closeRequestFd() { return g_pipe[0]; }

} // namespace dud::console::internal
