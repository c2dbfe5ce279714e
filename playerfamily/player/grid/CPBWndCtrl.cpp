/*
 * Arranges the playback views as children of one widget, drives their drawing and keeps their
 * texts fresh. Layout texts become pane rectangles and a channel order per layout, and
 * m_S_SetLayout applies both to the views. A drawing thread prepares new frames and posts one
 * queued call that has the GUI thread paint them. Both threads use the view array, so replacing it
 * and walking it in a drawing pass happen under m_csViews. m_F_b_Create has to load the layouts
 * before m_S_SetLayout has any effect.
 */
#include "CPBWndCtrl.h"

#include "CPBRender.h"
#include "CPBWndView.h"

#include <oskavel/IniFile.h>
#include <oskavel/MyReg.h>
#include <platform/CancelToken.h>
#include <platform/HandOver.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/GlobalFunc.h>
#include <sarnoth/ShareRecords.h>

#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <vector>

namespace MyLib {

namespace {

constexpr const char* kSkinFile = "skin_pb/skin.ini";
// The main window gets this size on leaving full screen; the grid's own place then comes from the
// skin file.
constexpr int kWindowedWidth = 1024;
constexpr int kWindowedHeight = 768;
constexpr int kCloseWaitMs = 1000;
// A layout text with faults still gives a layout: bad numbers take defaults, spans stay in the grid.
constexpr dud::common::LayoutRules kLayoutRules{dud::common::LayoutFaults::Repair, 64, 64 * 64};

} // namespace

// The third text has six pairs for its 6 panes: read as first and last cell of a 3 x 3 grid, 0_4
// is a 2 x 2 block and cells 2, 5, 6, 7 and 8 stand alone.
const char* const CPBWndCtrl::vs_aLayouts[kLayoutCount] = {"1,1,1", "2,2,4", "3,3,6;0_4,2_2,5_5,6_6,7_7,8_8",
                                                           "3,3,9", "4,4,16"};

CPBWndCtrl::CPBWndCtrl(CEnvObj* env) : m_pEnv(env) {
    m_pSystem = env ? env->m_F_p_GetShmSystem() : nullptr;
    // The thread may run a pass at once; with m_vViews still empty that pass finds nothing to
    // draw.
    m_oDrawThread.m_F_n_CreaetThread(&CPBWndCtrl::s_F_n_DrawThread, this);
    connect(&m_oTextTimer, &QTimer::timeout, this, [this] { refreshTexts(); });
}

CPBWndCtrl::~CPBWndCtrl() {
    // The thread is closed before the views go, since a pass uses them through plain pointers.
    m_oDrawThread.m_F_n_CloseThread(kCloseWaitMs);
    m_oTextTimer.stop();
    m_S_DestroyViews();
}

bool CPBWndCtrl::m_F_b_Create(RECT rect, CPBGridHost* main) {
    m_pMain = main;
    setObjectName(QStringLiteral("WndCtrl"));
    setParent(main ? main->m_F_p_HostWindow() : nullptr);
    setGeometry(rect.left, rect.top, rect.width(), rect.height());
    show();
    // The pane rectangles are computed from the widget's size, so the geometry has to be set
    // before this.
    m_S_LoadLayouts();
    m_oTextTimer.start(kTextTimerMs);
    return true;
}

// Empties the array under the lock, which waits for a running pass to end, and deletes the views
// after it; later passes cannot reach them any more.
void CPBWndCtrl::m_S_DestroyViews() {
    std::vector<CPBWndView*> old;
    {
        std::lock_guard lock(m_csViews);
        old.swap(m_vViews);
    }
    for (CPBWndView* view : old)
        delete view;
}

// Builds the new views outside the lock and swaps them in complete, so the drawing pass never
// meets a view without its renderer.
void CPBWndCtrl::m_S_CreateViews() {
    m_S_DestroyViews();
    std::vector<CPBWndView*> views;
    for (int i = 0; i < m_nViewCount; ++i) {
        auto* view = new CPBWndView;
        view->m_F_b_Create(RECT{}, this, i, m_pEnv, m_pMain);
        views.push_back(view);
    }
    std::lock_guard lock(m_csViews);
    m_vViews.swap(views);
}

void CPBWndCtrl::m_S_LoadLayouts() {
    m_vLayouts.clear();
    for (const char* text : vs_aLayouts) {
        Layout layout;
        // A text that gives no layout becomes one without panes, which keeps the layouts behind it
        // at their index.
        layout.table = dud::common::parseLayout(text, kLayoutRules).value_or(dud::common::GridLayout{});
        layout.order.resize(layout.table.spans.size());
        for (size_t i = 0; i < layout.order.size(); ++i)
            layout.order[i] = int(i);
        m_vLayouts.push_back(std::move(layout));
    }
    m_S_CalcPaneRects();
}

// Recomputes the rectangles of every layout, not just the current one, so a switch only has to
// look them up. The views themselves stay put until m_S_SetLayout.
void CPBWndCtrl::m_S_CalcPaneRects() {
    for (Layout& layout : m_vLayouts)
        layout.panes = dud::common::paneRects(layout.table, width(), height());
}

unsigned CPBWndCtrl::m_F_n_GetPaneCount(int layout) const {
    return layout >= 0 && layout < int(m_vLayouts.size()) ? unsigned(m_vLayouts[size_t(layout)].table.spans.size()) : 0;
}

// The result is a reference that callers also assign through. Out of range it is m_nDummy, reset
// to 0 on each such call, so a stray write is lost and a stray read gives 0.
int& CPBWndCtrl::m_F_r_Order(int layout, int pane) {
    if (layout < 0 || layout >= int(m_vLayouts.size()) || pane < 0 ||
        pane >= int(m_vLayouts[size_t(layout)].order.size())) {
        m_nDummy = 0;
        return m_nDummy;
    }
    return m_vLayouts[size_t(layout)].order[size_t(pane)];
}

RECT CPBWndCtrl::m_F_GetPaneRect(int layout, int pane) const {
    if (layout < 0 || layout >= int(m_vLayouts.size()) || pane < 0 ||
        pane >= int(m_vLayouts[size_t(layout)].panes.size()))
        return RECT{};
    return m_vLayouts[size_t(layout)].panes[size_t(pane)];
}

CPBWndView* CPBWndCtrl::m_F_p_GetView(int index) const {
    return index >= 0 && index < int(m_vViews.size()) ? m_vViews[size_t(index)] : nullptr;
}

// Binds view i to the channel and rectangle of pane i. With -1 the current layout is applied again
// and each view keeps its zoom and source; with an index, even the current one, both are cleared.
// Going from layout 2 to 0 leaves 2 in m_nPreLayout, which a double click uses to return.
void CPBWndCtrl::m_S_SetLayout(int layout) {
    if (layout >= kLayoutCount || layout < -1 || m_vLayouts.empty())
        return;
    hide();
    if (layout != -1 && layout != m_nCurLayout) {
        m_nPreLayout = m_nCurLayout;
        m_nCurLayout = layout;
    }
    const int views = int(m_vViews.size());
    std::vector<bool> zoom(size_t(views), false);
    std::vector<RECT> sources(static_cast<size_t>(views));
    if (layout == -1) {
        for (int i = 0; i < views; ++i) {
            zoom[size_t(i)] = m_vViews[size_t(i)]->m_F_b_Zoom();
            sources[size_t(i)] = m_vViews[size_t(i)]->m_F_GetSource();
        }
    }
    const Layout& current = m_vLayouts[size_t(m_nCurLayout)];
    const int panes = int(current.table.spans.size());
    int i = 0;
    for (; i < panes && i < views; ++i) {
        CPBWndView* view = m_vViews[size_t(i)];
        view->m_S_SetChannel(current.order[size_t(i)], zoom[size_t(i)], sources[size_t(i)]);
        const RECT& r = current.panes[size_t(i)];
        view->setGeometry(r.left, r.top, r.width(), r.height());
        view->update();
        view->m_F_p_GetRender()->m_S_MoveOSD();
    }
    // Views beyond the pane count get size 0 x 0, which makes them not drawable, and fall back to
    // the channel of their own index.
    for (; i < views; ++i) {
        CPBWndView* view = m_vViews[size_t(i)];
        view->m_S_SetChannel(i, false, RECT{});
        view->setGeometry(0, 0, 0, 0);
        view->m_F_p_GetRender()->m_S_MoveOSD();
    }
    show();
}

void CPBWndCtrl::m_S_SwapView(CPBWndView* a, CPBWndView* b) {
    if (!a || !b || a == b)
        return;
    // Both sides are read before either is written, as m_S_SetChannel replaces all three values.
    // Zoom and source travel with the channel.
    const int channelA = a->m_F_n_GetChannel(), channelB = b->m_F_n_GetChannel();
    const bool zoomA = a->m_F_b_Zoom(), zoomB = b->m_F_b_Zoom();
    const RECT sourceA = a->m_F_GetSource(), sourceB = b->m_F_GetSource();
    a->m_S_SetChannel(channelB, zoomB, sourceB);
    b->m_S_SetChannel(channelA, zoomA, sourceA);
    // The order table follows, so the swap outlives the next m_S_SetLayout: pane 0 with channel 3
    // and pane 2 with channel 5 become 5 and 3.
    m_F_r_Order(m_nCurLayout, a->m_F_n_GetIndex()) = channelB;
    m_F_r_Order(m_nCurLayout, b->m_F_n_GetIndex()) = channelA;
    a->update();
    b->update();
}

// Changes the tables only; the views show the default order after the next m_S_SetLayout.
void CPBWndCtrl::m_S_ResetViewOrder() {
    for (Layout& layout : m_vLayouts) {
        for (size_t i = 0; i < layout.order.size(); ++i)
            layout.order[i] = int(i);
    }
}

void CPBWndCtrl::m_S_SetFullScreen(bool full) {
    QWidget* main = m_pMain ? m_pMain->m_F_p_HostWindow() : nullptr;
    if (full) {
        RECT screen {};
        g_S_GetCurrentScreenRect(this, screen);
        if (main)
            main->setGeometry(screen.left, screen.top, screen.width(), screen.height());
        // Child coordinates start at the main window's corner, so the grid sits at 0, 0 even when
        // the screen does not.
        setGeometry(0, 0, screen.width(), screen.height());
    } else {
        INI ini;
        g_S_GetINI(kSkinFile, &ini);
        const dud::oskavel::IniFile skin(ini.m_strFile);
        const int x = skin.intValue("Main", "preview_x", 971);
        const int y = skin.intValue("Main", "preview_y", 635);
        const int cx = skin.intValue("Main", "preview_cx", 1);
        const int cy = skin.intValue("Main", "preview_cy", 1);
        setGeometry(x, y, cx, cy);
        update();
        if (main) {
            RECT screen {};
            g_S_GetCurrentScreenRect(main, screen);
            main->setGeometry(screen.left, screen.top, kWindowedWidth, kWindowedHeight);
        }
    }
    if (main) {
        main->activateWindow();
        main->setFocus();
    }
    if (m_pSystem)
        m_pSystem->FullScreen = full ? 1 : 0;
    // A hidden widget gets its resize event only when shown, so the rectangles are recomputed here
    // before the layout is applied again.
    m_S_CalcPaneRects();
    m_S_SetLayout(-1);
}

void CPBWndCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_S_CalcPaneRects();
}

DWORD CPBWndCtrl::s_F_n_DrawThread(void* grid) {
    thread_local bool named = false;
    if (!named) {
        dud::platform::setThreadName("PBGridDraw");
        named = true;
    }
    static_cast<CPBWndCtrl*>(grid)->drawPass();
    return kDrawPauseMs;
}

void CPBWndCtrl::drawPass() {
    // The new frames of one pass are painted together: one composition of the window for all,
    // where a call per view could have the window composed once for each.
    std::vector<QPointer<CPBWndView>> ready;
    // Held for the whole pass, so no view can be deleted while it is being drawn.
    std::lock_guard lock(m_csViews);
    for (CPBWndView* view : m_vViews) {
        CPBRender* render = view->m_F_p_GetRender();
        if (!render)
            continue;
        // Being rewritten: a later pass draws the picture, and keeps the pane's force till then.
        dud::common::PictureHead head;
        VIDEO_D_S* picture = view->m_F_p_GetPicture();
        if (dud::sarnoth::pictureHead(picture, head) == dud::common::PictureRead::Moving)
            continue;
        // Taking the force also clears it, which is why it comes after the check for a moving
        // picture.
        const bool force = view->m_F_b_TakeForce();
        RECT source {};
        if (picture)
            source = view->m_F_SyncSource(head.header.biWidth, std::abs(head.header.biHeight));
        if (render->m_S_Draw(view->m_F_b_Drawable(), force)) {
            // The scaling happens here rather than in the paint, off the GUI thread.
            const QSize pane = view->m_F_GetPaneSize();
            // The queue flag is tried only after a successful prepare; set without an entry in
            // `ready`, it would block the view's later frames.
            if (render->m_S_Prepare(pane.width(), pane.height(), source) && view->m_F_b_QueueNewFrame())
                ready.emplace_back(view);
        }
    }
    if (ready.empty())
        return;
    // Qt hands the call over under a lock the race detector does not see.
    QMetaObject::invokeMethod(this, dud::platform::HandedCall([ready = std::move(ready)] {
                                  for (const QPointer<CPBWndView>& view : ready)
                                      if (view)
                                          view->m_S_PaintNewFrame();
                              }),
                              Qt::QueuedConnection);
}

// Runs from the timer on the GUI thread, so texts change even while no new frame arrives. Views
// without a picture are passed over.
void CPBWndCtrl::refreshTexts() {
    for (CPBWndView* view : m_vViews) {
        CPBRender* render = view->m_F_p_GetRender();
        if (!render || !view->m_F_p_GetPicture())
            continue;
        const TEXT_S* text = view->m_F_p_GetText();
        // A changed text is drawn over the old one unless the view under it is painted again.
        if (render->m_S_ShowOSD(view, false, text ? text->Text : ""))
            view->update();
    }
}

} // namespace MyLib
