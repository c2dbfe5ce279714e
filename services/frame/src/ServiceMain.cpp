/*
 * Gives a background program its single-instance lock and its two ways to end. Fatal signals,
 * std::terminate and a failed allocation leave through _exit(-1), which runs no destructors.
 * SIGINT and SIGTERM share one handler that goes by g_endWrite: while it is -1 the process exits
 * with 0, and once endOnTermination has set it, a byte in the pipe wakes the event loop, which
 * quits.
 */
#include <serviceframe/ServiceMain.h>

#include <platform/Debug.h>
#include <platform/FatalSignals.h>
#include <platform/InstanceLock.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <exception>
#include <memory>
#include <new>
#include <unistd.h>

namespace dud::serviceframe {

namespace {
[[noreturn]] void fatalExit() { _exit(-1); }
void fatalSignal(int) { _exit(-1); }

int g_endWrite = -1;   // the event loop's end of the pipe; -1 until it runs

void endSignal(int) {
    if (g_endWrite < 0)
        _exit(0);   // nothing made yet that needs an orderly end
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_endWrite, &c, 1);
}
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
    platform::routeFatalSignals(fatalSignal);
    platform::routeSignals({SIGINT, SIGTERM}, endSignal);
}

void endOnTermination(QCoreApplication& app) {
    int fds[2];
    // Non-blocking, so a full pipe cannot stall the signal handler.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        platform::debugLine("no pipe for the orderly end; SIGTERM ends at once");
        return;
    }
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // The byte is never read, so the pipe stays readable and an enabled notifier would fire
        // again.
        notifier->setEnabled(false);
        platform::debugLine("ending on request");
        QCoreApplication::quit();
    });
    // Set only once the notifier exists, so a byte written by the handler has a listener.
    g_endWrite = fds[1];
    platform::routeSignals({SIGINT, SIGTERM}, endSignal);
}

} // namespace dud::serviceframe
