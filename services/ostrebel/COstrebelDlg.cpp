#include "COstrebelDlg.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmWDT_DUD.h>

#include <common/CSFunc.h>
#include <platform/PathParts.h>
#include <platform/Process.h>
#include <platform/Tick.h>
#include <platform/WindowMessages.h>

#include <QThread>

COstrebelDlg::COstrebelDlg(QObject* parent) : CServiceDlgBase(Role::Watchdog, parent) {
    m_tmCheck.setSingleShot(true);
    m_tmSweep.setSingleShot(true);
    connect(&m_tmCheck, &QTimer::timeout, this, [this] {
        m_S_CheckAP();
        m_tmCheck.start(vs_nCheckIntervalMs);
    });
    connect(&m_tmSweep, &QTimer::timeout, this, [this] {
        m_S_SweepErrorWindows();
        m_tmSweep.start(vs_nSweepIntervalMs);
    });
}

void COstrebelDlg::m_S_Start() {
    CAppEnv::s_objEnv.m_F_p_GetShmWdt(true);
    m_tmCheck.start(vs_nCheckFirstMs);
    m_tmSweep.start(vs_nSweepFirstMs);
}

void COstrebelDlg::m_S_CheckAP() {
    if (nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true)) {
        // The console player closed or crashed: the console plays the focused tile's sound again.
        if (!dud::platform::isWindowAlive(sys->hWndPlayer))
            dud::consoleshared::setAudioSource(*sys, 1);
    }
    CShmWDT_DUD* wdt = CAppEnv::s_objEnv.m_F_p_GetWdtBinding();
    nsWDT::stDef_SW_WDT_S* table = CAppEnv::s_objEnv.m_F_p_GetShmWdt(true);
    if (!wdt || !table)
        return;
    for (int slot = 0; slot < 3; ++slot) {
        const std::string path = CSFunc::s_F_s_UnicodeToUtf8(table->szPath[slot].get());
        const uint32_t now = dud::platform::tickCountMs();
        if (!path.empty() && s_F_b_Overdue(now, wdt->m_F_n_GetHeartbeat(slot), table->nTimeoutMs[slot])) {
            const std::string folder = dud::platform::parentFolderOf(path);
            const std::string file = dud::platform::fileNameOf(path);
            CSFunc::s_F_b_CloseProc(file);
            QThread::msleep(vs_nRestartWaitMs);
            // The restarted program gets a full time-out before this slot is looked at again.
            wdt->m_F_b_StampHeartbeat(slot, dud::platform::tickCountMs());
            std::vector<std::string> args;
            if (slot == 0) {
                CSFunc::s_S_Debug("%s,%d:%s", file.c_str(), 140, "COstrebelDlg::m_S_CheckAP");
            } else {
                args.push_back(std::to_string(slot));
                CSFunc::s_S_Debug("%s-%d,%d:%s", file.c_str(), slot, 132, "COstrebelDlg::m_S_CheckAP");
            }
            // In its own folder, as the console starts it: a program may open files relative to it.
            dud::platform::startProgram(path, args, folder, false);
        }
        QThread::msleep(1);
    }
}

void COstrebelDlg::m_S_SweepErrorWindows() {
    // Crashed programs get no error-report window on Linux (they end with exit code -1), so the
    // sweep has nothing to close; the timer keeps the program's rhythm.
}
