#pragma once
// The console player's application object: the 16 play slots bound for the whole run, the
// target the console named (kind, id, name, XML path), the speed index and the single-instance
// lock. Every other piece of the player reaches the slots and the target through theApp().

#include <consoleplayer/PlayEngine.h>

#include <dovrakin/CShmPlayback.h>

#include <platform/InstanceLock.h>

#include <QString>

#include <array>
#include <memory>
#include <string>

namespace nsDUD {
struct stDef_SYS_INFO;
}
class CCMS_PB_WndCtrl;
class CMainFrame;

class CQuilletApp {
public:
    static constexpr int vs_nSlots = dud::dovrakin::kSlotCount;
    static constexpr const char* vs_sMutexName = "Zolv New Quillet";
    static constexpr double vs_dSpeeds[8] = {0.25, 0.5, 1, 2, 4, 8, 16, 32};

    enum TargetKind : int { Recorder = 0, Group = 1, Division = 2, None = 3 };

    // Binds the system record and the 16 slots; a fresh slot shows date, time and camera.
    CQuilletApp();
    ~CQuilletApp();
    CQuilletApp(const CQuilletApp&) = delete;
    CQuilletApp& operator=(const CQuilletApp&) = delete;

    // Start-up: crash routes, the single-instance rule, the engine, the main window shown.
    // False when this process must end (another player window was raised).
    bool InitInstance();
    CMainFrame* m_F_p_Frame() const { return m_pFrame.get(); }

    // The single-instance rule. 1: go on (this process holds the lock); 0: another player window
    // was raised and this process must end.
    int m_F_n_TakeInstance();
    bool m_F_b_SecondInstance() const { return vm_bSecondInstance; }

    nsDUD::stDef_SYS_INFO* m_F_p_Sys() const { return pm_pSys; }
    // The engine (null until one is set: nothing plays then).
    dud::consoleplayer::PlayEngine* m_F_p_Engine() const { return m_pEngine.get(); }
    void m_S_SetEngine(std::unique_ptr<dud::consoleplayer::PlayEngine> engine);
    // The current speed factor (vs_dSpeeds at the speed index).
    double* m_F_p_Speed();

    CShmPlaybackCamInfo m_objCamInfo[vs_nSlots];
    CShmPlaybackCamVideo m_objCamVideo[vs_nSlots];
    CShmPlaybackCamText m_objCamText[vs_nSlots];
    CShmPlaybackAudio m_objAudio;

    int vm_nSpeed = 0;                 // index into vs_dSpeeds
    int vm_nTargetKind = None;
    int vm_nTargetId = -1;
    QString m_sTargetName;
    QString m_sTargetPath;
    QString m_sTitle;
    CCMS_PB_WndCtrl* pm_pGrid = nullptr;
    int vm_nLook = 217;

private:
    nsDUD::stDef_SYS_INFO* pm_pSys = nullptr;
    std::unique_ptr<dud::consoleplayer::PlayEngine> m_pEngine;
    std::unique_ptr<CMainFrame> m_pFrame;
    double vm_dSpeed = 1;
    dud::platform::InstanceLock m_objLock;
    bool vm_bSecondInstance = false;
};

// The one application object of the process (null before it is made).
CQuilletApp* theApp();

// That application's play engine (null without the application).
inline dud::consoleplayer::PlayEngine* theEngine() { return theApp() ? theApp()->m_F_p_Engine() : nullptr; }
