#pragma once
// The video grid: the child of the player's main window that holds the channel views and
// arranges them in one of five layouts, swaps panes, switches between the windowed and the
// full-screen size, runs the drawing thread (every 5 ms it looks at each view's frame time and
// force flag, scales what changed to its pane when the painter draws, and asks the GUI thread
// to paint it) and refreshes the on-screen text every 200 ms.

#include "CPBGridHost.h"
#include <common/GridGeometry.h>

#include <oskavel/CStdThread.h>

#include <common/WinRecords.h>

#include <QTimer>
#include <QWidget>

#include <array>
#include <mutex>
#include <vector>

namespace MyLib {

class CEnvObj;
class CPBWndView;
struct SYS_INFO_S;

class CPBWndCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLayoutCount = 5;
    static constexpr int kTextTimerMs = 200;
    static constexpr int kDrawPauseMs = 5;
    static constexpr int kDefaultViews = 16;
    static const char* const vs_aLayouts[kLayoutCount];

    // Keeps the environment and starts the drawing thread.
    explicit CPBWndCtrl(CEnvObj* env);
    ~CPBWndCtrl() override;

    bool m_F_b_Create(RECT rect, CPBGridHost* main);
    void m_S_CreateViews();
    void m_S_SetLayout(int layout);
    void m_S_SwapView(CPBWndView* a, CPBWndView* b);
    void m_S_ResetViewOrder();
    void m_S_SetFullScreen(bool full);

    void m_S_SetViewCount(int count) { m_nViewCount = count; }
    int m_F_n_GetViewCount() const { return m_nViewCount; }
    int m_F_n_GetCurLayout() const { return m_nCurLayout; }
    int m_F_n_GetPreLayout() const { return m_nPreLayout; }
    // Panes of a layout (0 for an index out of range).
    unsigned m_F_n_GetPaneCount(int layout) const;
    // The channel shown in pane `pane` of `layout`; a pane out of range gives a dummy.
    int& m_F_r_Order(int layout, int pane);
    RECT m_F_GetPaneRect(int layout, int pane) const;
    CPBWndView* m_F_p_GetView(int index) const;
    CPBGridHost* m_F_p_GetMain() const { return m_pMain; }

    // The drawing thread's routine: one pass, returns the pause in ms.
    static DWORD s_F_n_DrawThread(void* grid);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void m_S_LoadLayouts();
    void m_S_CalcPaneRects();
    void m_S_DestroyViews();
    void drawPass();
    void refreshTexts();

    struct Layout {
        dud::common::GridLayout table;
        std::vector<RECT> panes;
        std::vector<int> order;
    };

    CPBGridHost* m_pMain = nullptr;
    int m_nViewCount = kDefaultViews;
    int m_nCurLayout = 0;
    int m_nPreLayout = 0;
    std::mutex m_csViews;   // the view array against the drawing pass
    std::vector<CPBWndView*> m_vViews;
    std::vector<Layout> m_vLayouts;
    int m_nDummy = 0;
    CEnvObj* m_pEnv = nullptr;
    SYS_INFO_S* m_pSystem = nullptr;
    QTimer m_oTextTimer;
    CStdThread m_oDrawThread;
};

} // namespace MyLib
