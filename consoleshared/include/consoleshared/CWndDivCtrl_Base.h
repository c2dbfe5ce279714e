#pragma once
// A division: one grid of up to 64 tiles in one of seven layouts (1, 4, 6, 9, 16, 32 and 64
// tiles), shown inside its parent or full screen on its monitor, with a worker thread that gives
// every tile its refresh step every 10 ms. The console derives its division (through
// CWndDivCtrl_DUD) and supplies the pure operations; the division manager creates and addresses
// the divisions. Everything but the worker runs on the GUI thread; the worker touches no widget
// (the tiles hand their pictures to the GUI thread).

#include <consoleshared/CCMS_WndView_Base.h>
#include <consoleshared/HalvernExport.h>

#include <common/CStdThread.h>
#include <common/WinRecords.h>

#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CEnvObj;
class CWndDivManagerBase;
namespace nsDUD {
struct stDef_SYS_INFO;
}

// A list of cameras for the cells of a division, in cell order.
using stDef_WndView_CamList = std::vector<stDef_WndView_CamInfo>;

// What a division is made in: its parent and the layout whose number of tiles it creates.
struct stDivCtrlInit {
    QWidget* pParent = nullptr;
    int nLayout = 6;
};

class HALVERN_EXPORT CWndDivCtrl_Base : public QWidget {
    Q_OBJECT
public:
    static constexpr int vs_nLayouts = 7;
    static constexpr int vs_nMaxLayout = 6;
    static constexpr int vs_nMaxView = 64;
    static constexpr uint32_t vs_nRefreshMs = 10;
    // What a division shows (m_S_SetDisplayModeAndID).
    static constexpr int vs_nModeNone = -1;
    static constexpr int vs_nModeNvr = 0;
    static constexpr int vs_nModeGroup = 1;
    static constexpr int vs_nModeDivision = 2;

    // Binds the environment and the system record; layout 6, previous 0; no window, no tiles.
    explicit CWndDivCtrl_Base(CWndDivManagerBase* manager);
    // Stops the worker, then deletes every tile through its m_S_DeleteSelf.
    ~CWndDivCtrl_Base() override;
    CWndDivCtrl_Base(const CWndDivCtrl_Base&) = delete;
    CWndDivCtrl_Base& operator=(const CWndDivCtrl_Base&) = delete;

    // Makes the window (a visible child of init.pParent, once), rebuilds the tiles for the
    // layout's count and restarts the worker; 1, or 0 (nothing made) without a parent or with a
    // layout outside 0-6.
    int m_F_n_Init(stDivCtrlInit& init);
    // The tile at `index`; null outside 0 to the number of tiles - 1.
    CCMS_WndView_Base* m_F_p_GetViewCH(int index) const;
    int m_F_n_GetViewCount() const { return vm_nViewCount; }
    // true: a frameless window over the monitor the division is on, the parent hidden; false:
    // back into the parent's client area. Then the cells are placed again in the same layout.
    void m_S_FullScreen(bool full);
    bool m_F_b_IsFullScreen() const { return vm_bFullScreen; }
    // Recomputes the seven cell tables from the client rectangle; 1.
    int m_F_n_CalculateDivisions();
    // The cells of `layout` in client coordinates (right and bottom exclusive); empty outside 0-6.
    std::span<const RECT> m_F_o_GetCellRects(int layout) const;

    // What the division shows: -1 nothing, 0 a recorder, 1 a group, 2 a division, with the
    // system.xml id of that record ("N%03d", "G%03d", "D%03d"). Takes effect with the next
    // m_S_SetQuad or m_S_ReViewDivision.
    void m_S_SetDisplayModeAndID(int mode, const std::string& id);
    void m_S_GetDisplayModeAndID(int& mode, std::string& id) const;
    // The main division records its layouts in the system record.
    void m_S_SetMainWndCtrlFlag(bool main) { vm_bMain = main; }
    bool m_F_b_GetMainWndCtrlFlag() const { return vm_bMain; }
    // The layout of the last m_S_SetQuad.
    int m_F_n_GetQuad() const { return vm_nReportedLayout; }
    int m_F_n_GetPrevQuad() const { return vm_nPrevLayout; }
    // False before m_F_n_Init and after the window was destroyed with its screen container.
    bool m_F_b_HasWindow() const { return vm_bHasWindow.load(); }
    // The screen container closed: the window goes with it (hidden, its tiles no longer
    // refreshed) until the next m_F_n_Init.
    void m_S_DestroyWindow();

    // Creates `count` tiles into the tile table (derived class).
    virtual void m_S_CreateWndView(int count) = 0;
    // Sets *holder to null and deletes the division.
    virtual void m_S_DeleteSelf(CWndDivCtrl_Base** holder) = 0;
    // Lays the cells out in `layout` (-1 keeps the current one; above 6 or below -1: nothing).
    // With a list, tile i gets entry i ("No Camera" once the list is used up); without one the
    // tiles keep their cameras. The focus follows the focused camera into its new cell.
    virtual void m_S_SetQuad(int layout, const stDef_WndView_CamList* cams);
    virtual void m_S_OnClientWndLB_Down(int viewIndex) {}
    virtual void m_S_OnClientWndLB_DbClk(int viewIndex) {}
    virtual void m_S_OnClientWndRB_Down(int viewIndex) {}
    // A layout chosen from the tile menu: m_S_SetQuad(layout, null).
    virtual void m_S_OnChangeDivision(unsigned layout);
    // Reloads the cells (derived class).
    virtual void m_S_ReViewDivision() = 0;
    // The screen container of the division is closing (the console forgets its focused camera).
    virtual void m_S_ResetFocusCam() = 0;

protected:
    // The worker's step for every tile (derived class); worker thread, touches no widget.
    virtual void m_S_ThreadRun() = 0;
    // The worker: `division`'s m_S_ThreadRun; 10, the milliseconds to the next step.
    static uint32_t s_F_n_ThreadRun(void* division);
    // Stops the worker and waits for its step to return. A derived class whose m_S_ThreadRun
    // uses its own members calls this in its destructor.
    void m_S_StopWorker();
    // Forgets and deletes every tile; the worker must be stopped.
    void m_S_DeleteViews();

    // Number of tiles of a layout, 0 outside 0-6.
    static int s_F_n_ViewCountOf(int layout);
    // The system record, bound without create on first success; null while it does not exist.
    nsDUD::stDef_SYS_INFO* m_F_p_GetShmSys();

    CWndDivManagerBase* pm_pManager = nullptr;
    QPointer<QWidget> pm_pParent;
    CEnvObj* pm_pEnv = nullptr;
    nsDUD::stDef_SYS_INFO* pm_pShmSys = nullptr;
    // Written on the GUI thread while the worker is stopped; read by the worker.
    int vm_nViewCount = 0;
    CCMS_WndView_Base* pm_pWndView[vs_nMaxView] = {};
    int vm_nPrevLayout = 0;
    int vm_nCurLayout = 6;
    int vm_nReportedLayout = 6;
    bool vm_bFullScreen = false;
    int vm_nDisplayMode = vs_nModeNone;
    std::string vm_sDisplayID;
    bool vm_bMain = false;
    std::atomic<bool> vm_bHasWindow{false};   // read by the worker

private:
    std::array<std::vector<RECT>, vs_nLayouts> m_vCells;
    CStdThread m_objWorker;
};
