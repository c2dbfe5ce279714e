#pragma once
// The application object of a background program, which each program's own (`CRivenholtApp`,
// `CGallimontApp`, `COstrebelApp`) derives from: one instance per family (a second start ends at
// once), and for the services every fatal path (signals, terminate, allocation failure) ends the
// process with exit code -1 at once, so the watchdog sees the heartbeat stop and starts it again.
// SIGTERM and SIGINT end a program in order instead: its event loop ends, its objects release
// their shared memory, lock files and sockets, and the exit code is 0.

#include <memory>
#include <string>

class QCoreApplication;

namespace dud::platform {
class InstanceLock;
}

class CServiceAppBase {
public:
    virtual ~CServiceAppBase();
    CServiceAppBase(const CServiceAppBase&) = delete;
    CServiceAppBase& operator=(const CServiceAppBase&) = delete;

    // Runs the program from main() on the main thread and returns its exit code: 0 when another
    // instance holds the single-instance lock, 1 when the lock cannot be taken (said on the
    // diagnostic output) or the dialog does not start, else the event loop's code.
    int m_F_n_Run(int& argc, char** argv);

    // The one fatal handler: ends the process with exit code -1 at once; nothing else runs in it,
    // so it is safe in a signal handler.
    [[noreturn]] static void s_S_OnFatalError();

protected:
    // `mutexName` is the single-instance lock; `routeFatalErrors` sends SIGABRT, SIGBUS, SIGFPE,
    // SIGILL, SIGSEGV, std::terminate and allocation failure to s_S_OnFatalError (the services).
    CServiceAppBase(std::string mutexName, bool routeFatalErrors);

    // The program's Qt application; a QCoreApplication unless the program needs more.
    virtual std::unique_ptr<QCoreApplication> m_F_p_MakeApplication(int& argc, char** argv);
    // Makes and starts the program's dialog and runs the event loop; the program's exit code.
    virtual int m_F_n_RunDialog() = 0;

private:
    const std::string m_sMutexName;
    const bool m_bRouteFatalErrors;
    // The single-instance lock, held for the life of the object (the process's end frees it too).
    std::unique_ptr<dud::platform::InstanceLock> m_pMutex;
};
