// Every program's fault route takes the same signals, SIGBUS among them, and the close route
// only the signals it is given. Each case runs in a forked child, which the route ends.

#include <platform/FatalSignals.h>
#include <platform/WallClock.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void exitWithSignalNumber(int signal) { _exit(100 + signal); }

// The child's exit code after it routed the faults (and, with `close`, SIGTERM) to the handler
// above and raised `signal`; -signal when the signal itself ended it.
int raisedInChild(int signal, bool close) {
    const pid_t child = fork();
    if (child == 0) {
        dud::platform::routeFatalSignals(exitWithSignalNumber);
        if (close)
            dud::platform::routeSignals({SIGTERM}, exitWithSignalNumber);
        raise(signal);
        _exit(1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(FatalSignals, EveryFaultSignalReachesTheRoute) {
    for (int signal : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV})
        EXPECT_EQ(raisedInChild(signal, false), 100 + signal) << strsignal(signal);
}

TEST(FatalSignals, OtherSignalsOnlyWhenRouted) {
    EXPECT_EQ(raisedInChild(SIGTERM, false), -SIGTERM);
    EXPECT_EQ(raisedInChild(SIGTERM, true), 100 + SIGTERM);
}

TEST(WallClock, ReadsTheSystemTime) {
    const int64_t before = int64_t(time(nullptr)) * 1000;
    const int64_t now = dud::platform::wallClockMs();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 60'000);   // the same clock, read a moment later
}

} // namespace
