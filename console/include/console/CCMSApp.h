#pragma once
// The console application: one console per user session (the lock "Zolv New DUD"; a second start
// raises the first console's window and ends), the fatal-signal routes, the main frame, and at the
// end the console's window id cleared from the shared system record.

#include <platform/InstanceLock.h>

#include <memory>

class CMainFrame;
class QSocketNotifier;

class CCMSApp {
public:
    static constexpr const char* vs_sMutexName = "Zolv New DUD";
    // The console's settings store (the registry key of the Windows console).
    static constexpr const char* vs_sSettingsStore = "Keldrax DUD";

    CCMSApp();
    // Destroys the frame (which saves), then clears the console's window id unless this is a
    // second instance; the lock goes last.
    ~CCMSApp();
    CCMSApp(const CCMSApp&) = delete;
    CCMSApp& operator=(const CCMSApp&) = delete;

    // The start-up, after the QApplication exists. False ends the program with m_F_n_ExitCode():
    // 0 when a running console was raised instead.
    bool InitInstance();
    int m_F_n_ExitCode() const { return vm_nExitCode; }

    CMainFrame* m_F_p_GetMainFrame() const { return pm_pMainFrame.get(); }
    bool m_F_b_IsSecondInstance() const { return vm_bSecondInstance; }

private:
    // True when the start goes on; false when a live console was raised.
    bool m_F_b_TakeInstance();
    void m_S_OnCloseRequest();

    dud::platform::InstanceLock m_objMutex;
    bool vm_bSecondInstance = false;
    int vm_nExitCode = 1;
    std::unique_ptr<CMainFrame> pm_pMainFrame;
    std::unique_ptr<QSocketNotifier> pm_pCloseRequests;
};
