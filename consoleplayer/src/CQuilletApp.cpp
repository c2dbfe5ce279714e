/*
 * Holds the application's state and controls its start and end. InitInstance sets the crash
 * handling, claims the single instance, then creates the engine before the frame that registers
 * with it; the destructor takes them down in reverse. A second start either raises the living
 * player's window or ends a player without one and takes its place. The slot records prepared here
 * are what the frame and engine work on.
 */
#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/CMainFrame.h>

#include "CrashRoute.h"
#include "PlaybackEngine.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/ConsoleMessages.h>
#include <devices/CBrandCatalogue.h>

#include <common/CSFunc.h>

#include <platform/PathParts.h>
#include <platform/Process.h>
#include <platform/WindowMessages.h>

#include <algorithm>

#include <unistd.h>

namespace {
CQuilletApp* g_pApp = nullptr;
}

CQuilletApp* theApp() { return g_pApp; }

CQuilletApp::CQuilletApp() {
    m_sTitle = QString::fromUtf8(CBrandCatalogue::vs_sConsolePlayerTitle.data(),
                                 static_cast<qsizetype>(CBrandCatalogue::vs_sConsolePlayerTitle.size()));
    pm_pSys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    for (int slot = 0; slot < vs_nSlots; ++slot) {
        m_objCamInfo[slot].m_F_n_Init(slot, true);
        m_objCamVideo[slot].m_F_n_Init(slot, true);
        m_objCamText[slot].m_F_n_Init(slot, true);
        if (auto* info = m_objCamInfo[slot].m_F_p_GetData()) {
            // The slot as a player starts it, whatever an earlier player of the process left.
            *info = {};
            info->byShowDate = 1;
            info->byShowTime = 1;
            info->byShowCamera = 1;
        }
    }
    m_objAudio.m_F_n_Init(true);
    g_pApp = this;
}

CQuilletApp::~CQuilletApp() {
    // The frame goes first because its destructor still reaches the engine through the application
    // object.
    m_pFrame.reset();
    m_pEngine.reset();
    // A second start that only raised the first player must not erase that player's window id.
    if (!vm_bSecondInstance && m_objLock.held() && pm_pSys)
        pm_pSys->hWndPlayer = 0;
    dud::consoleplayer::internal::forgetLock();
    m_objLock.release();
    if (g_pApp == this)
        g_pApp = nullptr;
}

bool CQuilletApp::InitInstance() {
    // The handler finds the application through theApp() and resets the shared record to no player
    // window and live sound.
    dud::consoleplayer::internal::routeCrashes(pm_pSys, m_objLock, [] {
        if (CQuilletApp* app = theApp(); app && app->pm_pSys) {
            app->pm_pSys->hWndPlayer = 0;
            app->pm_pSys->byAudioSource = 1;
        }
    });
    if (!m_F_n_TakeInstance())
        return false;
    m_S_SetEngine(std::make_unique<dud::consoleplayer::internal::PlaybackEngine>());
    m_pFrame = std::make_unique<CMainFrame>();
    m_pFrame->show();
    return true;
}

void CQuilletApp::m_S_SetEngine(std::unique_ptr<dud::consoleplayer::PlayEngine> engine) {
    m_pEngine = std::move(engine);
}

double* CQuilletApp::m_F_p_Speed() {
    // An index outside 0 to 7 is pulled to the nearest end, so the table is never read out of
    // range.
    vm_dSpeed = vs_dSpeeds[std::clamp(vm_nSpeed, 0, 7)];
    return &vm_dSpeed;
}

int CQuilletApp::m_F_n_TakeInstance() {
    if (m_objLock.tryAcquire(vs_sMutexName))
        return 1;
    vm_bSecondInstance = true;
    const dud::platform::WindowId live = pm_pSys ? pm_pSys->hWndPlayer : 0;
    if (live != 0 && dud::platform::isWindowAlive(live)) {
        dud::platform::postMessage(live, dud::consoleshared::kMsgRaise);
        return 0;
    }
    // The holder has no window: a hung or half-started player. End it and start normally.
    const std::string self = dud::platform::programPath();
    CSFunc::s_S_Debug("%s", self.c_str());
    const std::string fileName = dud::platform::fileNameOf(self);
    dud::platform::endProcesses(fileName);
    // Up to 50 tries with 20 ms between them, about one second for the ended process to let go of
    // the lock.
    for (int tries = 0; tries < 50 && !m_objLock.tryAcquire(vs_sMutexName); ++tries)
        usleep(20000);
    return 1;
}
