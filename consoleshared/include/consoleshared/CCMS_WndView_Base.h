#pragma once
// A tile of a division: one camera's cell with a one-pixel frame (light when focused), a
// 19-pixel title strip on top and the video display below. The console derives its tile from
// this base and supplies the pure operations; clicks go to the division and the manager.
// GUI thread only, except where a derived class's m_S_Refresh says otherwise.

#include <consoleshared/ChannelLimits.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CWndDivViewDisplay.h>
#include <consoleshared/HalvernExport.h>

#include <QString>
#include <QWidget>

#include <mutex>

class CEnvObj;
class CWndDivCtrl_Base;
class CWndDivManagerBase;
class CWndDivViewHeaderBase;
namespace nsDUD {
struct stDef_SYS_INFO;
}

// The camera of a tile; recorder -1 and camera -1 mean none.
struct stDef_WndView_CamInfo {
    int nNvr = -1;
    int nCam = -1;
    QString sName = QStringLiteral("No Camera");
};

// What the division's worker reads of a tile, as one snapshot.
struct stDef_WndView_Demand {
    int nNvr = -1;
    int nCam = -1;
    int nStream = 1;
    int nDemandID = -1;   // index into the demand table, -1 without a camera
};

struct stDef_WndView_InitInfo {
    CWndDivManagerBase* pManager = nullptr;
    CWndDivCtrl_Base* pDivCtrl = nullptr;
    int nViewIdx = 0;
};

class HALVERN_EXPORT CCMS_WndView_Base : public QWidget {
    Q_OBJECT
public:
    static constexpr int vs_nHeaderHeight = 19;
    static constexpr int vs_nMaxNvr = dud::consoleshared::kMaxRecorders;
    static constexpr int vs_nMaxCam = dud::consoleshared::kMaxCameras;

    CCMS_WndView_Base();
    ~CCMS_WndView_Base() override;
    CCMS_WndView_Base(const CCMS_WndView_Base&) = delete;
    CCMS_WndView_Base& operator=(const CCMS_WndView_Base&) = delete;

    // Makes the tile a visible child of the division named "View%03d", then its title strip
    // and display; false (nothing made) without a division.
    bool m_F_n_Init(stDef_WndView_InitInfo& info);
    void m_S_GetCamInfo(stDef_WndView_CamInfo& info) const;
    // Any thread: the camera, stream and demand index as one snapshot.
    stDef_WndView_Demand m_F_o_GetDemand() const;
    // A recorder outside 0-15 or a camera outside 0-63 empties the tile; then m_S_SetStream(-1).
    void m_S_SetCamInfo(stDef_WndView_CamInfo info);
    void m_S_SetFocusWnd(int focus) { vm_nFocus = focus; }
    int m_F_n_GetFocusStat() const { return vm_nFocus; }
    // Repaints the title strip.
    void m_S_PaintNow();

    int m_F_n_GetViewIdx() const { return vm_nViewIdx; }
    CWndDivCtrl_Base* m_F_p_GetDivCtrl() const { return pm_pDivCtrl; }
    CWndDivManagerBase* m_F_p_GetManager() const { return pm_pManager; }
    CEnvObj* m_F_p_GetEnv() const { return pm_pEnv; }
    CWndDivViewHeaderBase* m_F_p_GetHeader() const { return pm_pHeader; }
    CWndDivViewDisplay* m_F_p_GetDisplay() { return &m_wndDisplay; }

    // Mouse handlers; the display and the title strip pass their clicks on to them.
    virtual void OnLButtonDown(Qt::KeyboardModifiers flags, QPoint point);
    virtual void OnLButtonDblClk(Qt::KeyboardModifiers flags, QPoint point);
    virtual void OnMouseActivate();
    virtual void OnMouseMove(Qt::KeyboardModifiers flags, QPoint point) {}
    virtual void OnMouseLeave() {}
    void OnRButtonDown(Qt::KeyboardModifiers flags, QPoint point);

    // A new title strip of the derived class (not yet initialised); null when none can be made.
    virtual CWndDivViewHeaderBase* m_F_p_CreateHeader() = 0;
    // Sets *holder to null and deletes the tile.
    virtual void m_S_DeleteSelf(CCMS_WndView_Base** holder) = 0;
    // Called with -1 after every camera change: picks the stream and restarts drawing. Takes
    // the camera's lock through m_F_o_LockCamInfo.
    virtual int m_S_SetStream(int stream) = 0;
    // The 10 ms step, called by the division's worker thread.
    virtual void m_S_Refresh() = 0;
    // The decoded picture drawn last, or null.
    virtual CShmDecVideo::st_VideoDecInfo* m_F_p_GetLastFrame() = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

    // Derived m_S_SetStream: the stream and demand index, set together under the camera's lock.
    void m_S_SetDemand(int stream, int demandID);

    // The camera's lock, and before it the configuration's when `withConfig` (the stream is read
    // from it): the one order of the two, as the division saves its order reading tiles under the
    // configuration's lock. Let go in the reverse order (members are destroyed last first).
    struct CamInfoLock {
        std::unique_lock<std::recursive_mutex> config;
        std::unique_lock<std::recursive_mutex> camInfo;
    };
    CamInfoLock m_F_o_LockCamInfo(bool withConfig) const;

    // Guards recorder, camera, name, stream and demand index, which the worker reads; held
    // across m_S_SetCamInfo's call of m_S_SetStream so that a snapshot is never half new.
    // Where both are held, taken after the configuration's lock (m_F_o_LockCamInfo).
    mutable std::recursive_mutex m_mxCamInfo;
    int vm_nViewIdx = 0;
    int vm_nNvr = -1;
    int vm_nCam = -1;
    QString vm_sCamName = QStringLiteral("No Camera");
    int vm_nStream = 1;
    int vm_nDemandID = -1;
    CWndDivCtrl_Base* pm_pDivCtrl = nullptr;
    CWndDivManagerBase* pm_pManager = nullptr;
    CEnvObj* pm_pEnv = nullptr;
    nsDUD::stDef_SYS_INFO* pm_pShmSys = nullptr;
    int vm_nFocus = 0;
    CWndDivViewHeaderBase* pm_pHeader = nullptr;
    CWndDivViewDisplay m_wndDisplay;
};
