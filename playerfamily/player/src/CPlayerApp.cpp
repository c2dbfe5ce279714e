/*
 * Brings the player up as a single instance and makes sure a fatal end leaves a trace. Start-up
 * takes the lock or wakes the running player, opens the logs, reports an earlier crash, installs
 * the handlers and only then builds the window. Uncaught exceptions and failed allocations are
 * logged at once through the global application pointer. Signals can only append a prepared line
 * to the crash file, which the next start moves into the system log.
 */
#include "CPlayerApp.h"

#include "CPBMainWnd.h"

#include <oskavel/MyFunc.h>
#include <platform/FatalSignals.h>
#include <platform/PathParts.h>
#include <platform/Process.h>
#include <platform/WindowMessages.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/CMyRegKey.h>
#include <sarnoth/GlobalFunc.h>
#include <sarnoth/ShareRecords.h>

#include <QFile>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace dud::player {

namespace {

CPlayerApp* g_pApp = nullptr;
// -1 means not open. It is opened ahead of time and stays open, so the signal handler has no file
// to open.
int g_nCrashFd = -1;
// Pre-formatted lines, so the signal handler only writes (async-signal-safe).
char g_aSignalLines[32][64];

void logFatalAndExit(const char* text) {
    if (g_pApp)
        g_pApp->m_F_r_SystemLog().m_S_AddLog(-1, 1, 2, text);
    // _Exit runs no destructors or exit handlers, so the databases have to be closed by hand here.
    MyLib::CSQLiteDB::m_S_CloseAllDB();
    std::_Exit(255);
}

void onTerminate() { logFatalAndExit("CPlayerApp terminate_func"); }

void onNewFailure() {
    // The requested size is not known to a new-handler on this platform.
    logFatalAndExit("CPlayerApp allocate memory fail:0");
}

extern "C" void onSignal(int signal) {
    // The range matches the filled entries 1 to 31 of the line table. SIGTERM is routed here too,
    // so it also leaves a line, "CPlayerApp signal:15", and ends with code 255.
    if (g_nCrashFd >= 0 && signal > 0 && signal < 32) {
        const char* line = g_aSignalLines[signal];
        [[maybe_unused]] const ssize_t written = ::write(g_nCrashFd, line, std::strlen(line));
        ::fsync(g_nCrashFd);
    }
    ::_exit(255);
}

} // namespace

std::string crashFilePath() { return dud::lumbrith::logFolder() + "PlayerCrash.txt"; }

// Must run before m_S_InstallHandlers opens the file. Removing it afterwards would leave the
// descriptor on a deleted file, and the next start would find no crash line.
void logEarlierCrash(MyLib::CSystemLog& log) {
    QFile file(QString::fromStdString(crashFilePath()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Reads at most the first 4096 bytes. The newline ending the last entry yields an empty piece,
    // which the loop skips.
    const QByteArray lines = file.read(4096);
    file.close();
    for (const QByteArray& line : lines.split('\n'))
        if (!line.trimmed().isEmpty())
            log.m_S_AddLog(-1, 1, 2, line.trimmed().constData());
    file.remove();
}

} // namespace dud::player

using namespace dud::player;

CPlayerApp::CPlayerApp() { g_pApp = this; }

CPlayerApp::~CPlayerApp() {
    // The window keeps a bare pointer to the environment, and members are destroyed in reverse
    // order, environment before window. Resetting the window first avoids that.
    m_pMainWnd.reset();
    m_RecordDB.m_S_Close();
    if (g_pApp == this)
        g_pApp = nullptr;
}

bool CPlayerApp::m_F_b_RaiseRunningPlayer() {
    MyLib::SYS_INFO_S* system = m_pEnv->m_F_p_GetShmSystem();
    if (!system)
        return false;
    const uint64_t id = dud::sarnoth::windowToken(*system);
    // Only a delivered message counts as success; any other outcome makes InitInstance end the
    // stale players and start itself.
    return id != 0 && dud::platform::isWindowAlive(id) && dud::platform::sendMessage(id, kRaiseMessage, {}, 3000);
}

bool CPlayerApp::InitInstance(const char* commandLine) {
    m_pEnv = std::make_unique<MyLib::CEnvObj>();
    m_pEnv->m_F_n_Init();
    if (!m_Lock.tryAcquire(kPlayerLockName)) {
        if (m_F_b_RaiseRunningPlayer())
            return false;
        // The holder has no live window: end the stale players of this program (same user and
        // namespace, never this process) and start as the first one.
        const std::string path = dud::platform::programPath();
        const std::string name = dud::platform::fileNameOf(path);
        MyLib::g_S_Debug("%s", name.c_str());
        std::vector<uint32_t> ids;
        MyLib::g_S_FindProc(name, ids, uint32_t(::getpid()));
        for (uint32_t pid : ids)
            dud::platform::endProcess(pid_t(pid));
        // An ended process may need a moment to release the lock, so it is tried up to 100 times,
        // 20 ms apart, about two seconds in all.
        for (int i = 0; i < 100 && !m_Lock.tryAcquire(kPlayerLockName); ++i)
            QThread::msleep(20);
    }
    m_SystemLog.m_S_Open();
    // Nothing has made a recording database before the first start: its absence is no error.
    const std::string recordDb = dud::lumbrith::logFolder() + "file.db";
    if (QFile::exists(QString::fromStdString(recordDb)))
        m_RecordDB.m_S_Open(recordDb.c_str(), false);
    logEarlierCrash(m_SystemLog);
    m_S_InstallHandlers();

    m_pMainWnd = std::make_unique<CPBMainWnd>(m_pEnv.get());
    // The log was created without an environment, so the earlier crash above is logged before it
    // has one.
    m_SystemLog.m_S_SetEnv(m_pEnv.get());
    MyLib::CMyRegKey reg;
    const unsigned long display = reg.m_F_n_ReadDWORD("Main\\Display", "RunPlayback", 0);
    RECT screen {};
    // When the display is not found, the zeroed rectangle puts the window at 0, 0.
    if (!MyLib::g_F_n_GetScreenRectByID(display, screen)) {
        screen = {};
    }
    m_pMainWnd->setGeometry(screen.left, screen.top, 1024, 768);
    m_pMainWnd->m_S_InitWindow();
    m_pMainWnd->show();
    // Comes last because a play command acts on a window that is already built.
    if (commandLine && *commandLine)
        m_pMainWnd->m_S_ParseCommandLine(commandLine);
    return true;
}

void CPlayerApp::m_S_InstallHandlers() {
    std::set_terminate(onTerminate);
    std::set_new_handler(onNewFailure);
    // The lines must be ready before any signal is routed, since formatting inside the handler is
    // not async-signal-safe.
    for (int signal = 1; signal < 32; ++signal)
        std::snprintf(g_aSignalLines[signal], sizeof g_aSignalLines[signal], "CPlayerApp signal:%d\n", signal);
    if (g_nCrashFd < 0)
        g_nCrashFd = ::open(crashFilePath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    dud::platform::routeFatalSignals(onSignal);
    dud::platform::routeSignals({SIGTERM}, onSignal);
}

int CPlayerApp::ExitInstance() {
    // The window goes first because it still points to the environment.
    m_pMainWnd.reset();
    m_pEnv.reset();
    return 0;
}
