#include <platform/FatalSignals.h>

#include <csignal>

namespace dud::platform {

void routeSignals(std::initializer_list<int> which, SignalHandler handler) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : which)
        sigaction(signal, &action, nullptr);
}

void routeFatalSignals(SignalHandler handler) { routeSignals({SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV}, handler); }

} // namespace dud::platform
