#include <console/CCMSApp.h>

#include <console/CMainFrame.h>

#include "CrashHandler.h"
#include "ProgramControl.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/ConsoleMessages.h>
#include <consoleshared/Prompts.h>
#include <devices/RegisterSetupPages.h>

#include <common/CSFunc.h>
#include <platform/PathParts.h>
#include <platform/Process.h>
#include <platform/WindowMessages.h>

#include <QApplication>
#include <QSocketNotifier>

#include <unistd.h>

namespace {

// The console's window id field: the record's first eight bytes, aligned as the mapping is.
uint64_t* windowIdField(nsDUD::stDef_SYS_INFO* sys) {
    static_assert(offsetof(nsDUD::stDef_SYS_INFO, hWndConsole) == 0);
    return reinterpret_cast<uint64_t*>(reinterpret_cast<unsigned char*>(sys));
}

} // namespace

CCMSApp::CCMSApp() = default;

CCMSApp::~CCMSApp() {
    pm_pCloseRequests.reset();
    pm_pMainFrame.reset();
    dud::console::internal::setWindowIdToClear(nullptr);
    if (!vm_bSecondInstance) {
        if (nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(false))
            sys->hWndConsole = 0;
    }
    m_objMutex.release();
}

bool CCMSApp::m_F_b_TakeInstance() {
    if (m_objMutex.tryAcquire(vs_sMutexName))
        return true;
    vm_bSecondInstance = true;
    const nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(false);
    const dud::platform::WindowId first = sys ? sys->hWndConsole : 0;
    if (first != 0 && dud::platform::isWindowAlive(first)) {
        dud::platform::sendMessage(first, dud::consoleshared::kMsgRaise, {}, 2000);
        vm_nExitCode = 0;
        return false;
    }
    const std::string self = dud::platform::programPath();
    CSFunc::s_S_Debug("DUD: an earlier %s does not answer; ending it", self.c_str());
    dud::console::internal::endInFolder(dud::platform::programFolder(), dud::platform::fileNameOf(self));
    // The earlier console's lock went with it; a later start finds this one.
    m_objMutex.tryAcquire(vs_sMutexName);
    return true;
}

bool CCMSApp::InitInstance() {
    dud::console::internal::installFatalHandlers();
    if (!m_F_b_TakeInstance())
        return false;

    // The recorder's setup menu opens the real sheets.
    dud::devices::registerSetupPages();
    pm_pMainFrame = std::make_unique<CMainFrame>();
    if (!vm_bSecondInstance) {
        if (nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true))
            dud::console::internal::setWindowIdToClear(windowIdField(sys));
    }
    if (const int fd = dud::console::internal::closeRequestFd(); fd >= 0) {
        pm_pCloseRequests = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(pm_pCloseRequests.get(), &QSocketNotifier::activated, [this] { m_S_OnCloseRequest(); });
    }
    pm_pMainFrame->show();
    vm_nExitCode = 0;
    return true;
}

void CCMSApp::m_S_OnCloseRequest() {
    char drain[64];
    while (read(dud::console::internal::closeRequestFd(), drain, sizeof drain) > 0) {
    }
    // Nobody may be there to answer: no box from now on (a save that fails at exit included),
    // and a modal dialog (the login, a message) runs its own loop: close it first so the close
    // can finish.
    dud::consoleshared::Prompts::setEnding();
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == pm_pMainFrame.get() || !modal->close())
            break;
    }
    if (pm_pMainFrame)
        pm_pMainFrame->close();
}
