#pragma once
// The live window of one map camera: it asks for its channel by stamping the run-tick table,
// and shows the picture of the channel's connection state until decoded pictures come, then
// each new decoded picture once, stretched over the window. A worker ("EMapCamView") does this
// every 20 ms; only the GUI thread paints (the pictures are handed over to the window's display,
// copied after their header was checked against the mapping).
//
// The window is made and destroyed by the map viewer; the object lives as long as the viewer.
// A destroyed window's worker goes on stamping its channel until the next m_S_SetCamera or the
// object's end. The channel (recorder, camera, stream, slot) is handed to the worker as one
// snapshot, so it never serves a half-changed target.

#include <emap/MarrowinExport.h>

#include <consoleshared/CShmDecVideo.h>

#include <common/CStdThread.h>

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CEnvObj;
class CShmEncVideo_DUD;
class CShmRunTick;
class CWndDivViewDisplay;
class QImage;

class MARROWIN_EXPORT CCameraView : public QWidget {
    Q_OBJECT
public:
    static constexpr int vs_nWidth = 320;
    static constexpr int vs_nHeight = 240;
    static constexpr uint32_t vs_nRefreshMs = 20;
    static constexpr int vs_nNoState = 7;

    // A top-level window owned by `owner` (not shown, no window yet).
    explicit CCameraView(QWidget* owner = nullptr);
    // Stops the worker (up to 1000 ms), then releases the channels.
    ~CCameraView() override;

    // GUI thread, after the window was made: keeps the environment and the channel, gives the
    // window its icon and (re)starts the worker.
    void m_S_SetCamera(CEnvObj* env, int recorder, int camera, int stream);
    // GUI thread: the worker takes the new channel at the start of its next run.
    void m_S_Retarget(int recorder, int camera, int stream);
    // Stops the worker (up to 1000 ms). Derived classes call it first in their destructor.
    void m_S_Stop();

    // Made at (`topLeft`, 320 x 240) and shown / hidden and marked gone; the worker keeps on.
    void m_S_CreateWindow(QPoint topLeft, const QString& title);
    void m_S_DestroyWindow();
    bool m_F_b_IsWindow() const { return vm_bWindow.load(); }

    // The channel the GUI thread set last: recorder, camera, stream and run-tick slot.
    struct stDef_Target {
        int nNVR = -1;
        int nCam = -1;
        int nStream = 1;
        int nSlot = -1;
    };
    stDef_Target m_F_o_GetTarget() const;

    // One refresh (the worker's step).
    void m_S_Refresh();
    static uint32_t s_F_n_ThreadRun(void* view);

protected:
    // Worker thread: show a state picture (null: black), or the new decoded picture, read whole
    // from its live record (the read's outcome; in `shown` the time and header of what was read).
    virtual void m_S_ShowStatus(const QImage* image);
    virtual dud::common::PictureRead m_S_ShowVideo(const dud::common::LivePicture& picture,
                                                   dud::common::PictureHead* shown);

    void closeEvent(QCloseEvent* event) override;

private:
    void m_S_ReleaseChannels();

    CWndDivViewDisplay* pm_pDisplay = nullptr;   // child, deleted with the window
    CEnvObj* pm_pEnv = nullptr;                  // not owned
    std::atomic<bool> vm_bWindow{false};
    CStdThread m_objThread;

    mutable std::mutex m_mxTarget;               // guards m_stTarget
    stDef_Target m_stTarget;

    // Worker only.
    stDef_Target m_stActive;
    int vm_nLastState = vs_nNoState;
    uint64_t vm_nLastFrameTime = 0;
    CShmRunTick* pm_pRunTick = nullptr;
    std::unique_ptr<CShmEncVideo_DUD> pm_pVideo;
    std::unique_ptr<CShmDecVideo_DUD> pm_pPicture;
};
