#pragma once
// The grid of the player view: 16 playback panes laid out in one of five layouts (1, 4, 6, 9 or
// 16 panes), which slot each pane position shows in every layout, full screen on the grid's
// monitor and back, the panes' context menu, and the render thread that draws every pane.
// The pane at position i is always pane i; a layout changes only rectangles and slots.
// The layout, previous layout, full-screen state and focused slot live in the system record.

#include <panes/CCMS_PB_WndView.h>

#include <consoleshared/CShareMemSystem.h>

#include <common/CStdThread.h>
#include <common/WinRecords.h>

#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class QMenu;
namespace dud::consoleplayer {
class PanePlayback;
}

class CCMS_PB_WndCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr int vs_nViews = 16;
    static constexpr int vs_nLayouts = 5;
    static constexpr int vs_nTopLayout = 4;
    static constexpr int vs_nSliderHeight = 30;
    static constexpr int vs_nRenderMs = 5;
    static constexpr int vs_nTextTimerFirstMs = 200;
    static constexpr int vs_nTextTimerMs = 500;
    // Pane commands.
    static constexpr int vs_nCmdSlot = 3000;      // + slot
    static constexpr int vs_nCmdLayout = 2000;    // + layout
    static constexpr int vs_nCmdRestore = 2007;
    static constexpr int vs_nCmdZoom = 2008;
    static constexpr int vs_nCmdSnapshot = 2009;
    static constexpr int vs_nCmdFullScreen = 2010;
    static constexpr int vs_nCmdMotionSearch = 2011;
    static constexpr int vs_nCmdSequentialSearch = 2012;

    static const char* const vs_szLayouts[vs_nLayouts];

    struct stDef_Layout {
        int nColumns = 0;
        int nRows = 0;
        int nCount = 0;
        std::array<RECT, vs_nViews> rcPanes {};
        std::array<int, vs_nViews> nOrder {};      // slot shown at each position
        std::array<int, vs_nViews> nFirstCell {};
        std::array<int, vs_nViews> nLastCell {};
    };
    // "columns,rows,count[;first_last,...]"; false (layout left empty) for a text that does not
    // describe 1 to 16 panes on cells of the grid.
    static bool s_F_b_ParseLayout(const char* text, stDef_Layout& layout);
    // Pane rectangles of `layout` on a client area of width x height.
    static void s_S_CalcPaneRects(stDef_Layout& layout, int width, int height);

    CCMS_PB_WndCtrl();
    ~CCMS_PB_WndCtrl() override;

    // Becomes the visible child "WndCtrl" of `parent` at `rect`, loads the layouts, starts the
    // on-screen text timer.
    bool m_F_b_Create(const RECT& rect, QWidget* parent);
    void m_S_CreateViews();
    // 0-4 shows that layout; -1 re-applies the current one keeping every pane's source rectangle.
    void m_S_SetLayout(int n);
    void m_S_SetFullScreen(bool on);
    // Pane a dropped on pane b: they exchange slots and source rectangles.
    void m_S_SwapView(CCMS_PB_WndView* a, CCMS_PB_WndView* b);
    void m_S_ResetViewOrder();
    // The context menu of `pane` at `globalPos`; the chosen command goes to the pane.
    void m_S_ShowMenu(CCMS_PB_WndView* pane, QPoint globalPos);
    // The menu as m_S_ShowMenu shows it (each action's data is its command id).
    std::unique_ptr<QMenu> m_F_p_BuildMenu(CCMS_PB_WndView* pane);

    void m_S_SetOrder(int layout, int position, int slot);
    int m_F_n_CurrentLayout() const;
    const stDef_Layout& m_F_o_GetLayout(int n) const { return m_stLayouts[size_t(n)]; }
    CCMS_PB_WndView* m_F_p_GetView(int index) const;
    CCMS_PB_WndView* m_F_p_GetFocusView() const { return pm_pFocusView; }
    void m_S_SetFocusView(CCMS_PB_WndView* view) { pm_pFocusView = view; }
    QWidget* m_F_p_GetViewParent() const { return pm_pParent; }

    // The frame's playback services for the panes' searches; null: searches do nothing.
    void m_S_SetPlayback(dud::consoleplayer::PanePlayback* playback) { pm_pPlayback = playback; }
    dud::consoleplayer::PanePlayback* m_F_p_GetPlayback() const { return pm_pPlayback; }

    // Render thread step: one turn over the panes; returns the wait before the next.
    static uint32_t s_F_n_DrawThread(void* grid);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void m_S_LoadLayouts();
    void m_S_CalcAllRects();
    void m_S_OnTextTimer();

    QWidget* pm_pParent = nullptr;
    std::array<CCMS_PB_WndView*, vs_nViews> m_pViews {};
    std::atomic<bool> vm_bViewsReady {false};
    CCMS_PB_WndView* pm_pFocusView = nullptr;
    std::array<stDef_Layout, vs_nLayouts> m_stLayouts {};
    // The shared system record, or a record of the grid's own when it cannot be mapped.
    nsDUD::stDef_SYS_INFO* pm_pSysInfo = nullptr;
    nsDUD::stDef_SYS_INFO m_stOwnSysInfo {};
    dud::consoleplayer::PanePlayback* pm_pPlayback = nullptr;
    QTimer m_objTextTimer;
    CStdThread m_objRenderThread;
};
