#include <serviceframe/CServiceAppBase.h>

#include <platform/Debug.h>
#include <platform/FatalSignals.h>
#include <platform/InstanceLock.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <exception>
#include <new>
#include <unistd.h>

namespace {

void fatalSignal(int) { CServiceAppBase::s_S_OnFatalError(); }

int g_endWrite = -1;   // the event loop's end of the pipe; -1 until it runs

void endSignal(int) {
    if (g_endWrite < 0)
        _exit(0);   // nothing made yet that needs an orderly end
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_endWrite, &c, 1);
}

// Fatal paths end at once; SIGINT and SIGTERM end with code 0 at once until the event loop runs.
void routeFatalErrors() {
    std::set_terminate(CServiceAppBase::s_S_OnFatalError);
    std::set_new_handler(CServiceAppBase::s_S_OnFatalError);
    dud::platform::routeFatalSignals(fatalSignal);
    dud::platform::routeSignals({SIGINT, SIGTERM}, endSignal);
}

// From now on SIGINT and SIGTERM quit `app`'s event loop (through a pipe the handler writes to),
// so main() returns and everything is released in order.
void endOnTermination(QCoreApplication& app) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        dud::platform::debugLine("no pipe for the orderly end; SIGTERM ends at once");
        return;
    }
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        dud::platform::debugLine("ending on request");
        QCoreApplication::quit();
    });
    g_endWrite = fds[1];
    dud::platform::routeSignals({SIGINT, SIGTERM}, endSignal);
}

} // namespace

CServiceAppBase::CServiceAppBase(std::string mutexName, bool routeFatalErrors)
    : m_sMutexName(std::move(mutexName)), m_bRouteFatalErrors(routeFatalErrors) {}

CServiceAppBase::~CServiceAppBase() = default;

void CServiceAppBase::s_S_OnFatalError() { _exit(-1); }

std::unique_ptr<QCoreApplication> CServiceAppBase::m_F_p_MakeApplication(int& argc, char** argv) {
    return std::make_unique<QCoreApplication>(argc, argv);
}

int CServiceAppBase::m_F_n_Run(int& argc, char** argv) {
    auto mutex = std::make_unique<dud::platform::InstanceLock>();
    if (!mutex->tryAcquire(m_sMutexName)) {
        if (dud::platform::InstanceLock::isHeld(m_sMutexName))
            return 0;   // another instance runs: end quietly
        dud::platform::debugLine("cannot take the instance lock \"" + m_sMutexName +
                                 "\" (see the line before); not starting");
        return 1;
    }
    m_pMutex = std::move(mutex);
    if (m_bRouteFatalErrors)
        routeFatalErrors();
    const std::unique_ptr<QCoreApplication> app = m_F_p_MakeApplication(argc, argv);
    endOnTermination(*app);
    return m_F_n_RunDialog();
}
