/*
 * Lays out sixteen playback panes in a few fixed grids and keeps track of which camera slot each
 * position shows. The layout texts are parsed once into records; sizes are recomputed on resize,
 * and m_S_SetLayout then pushes slots and rectangles into the panes. The chosen division, the
 * previous one and the full-screen flag live in the system record, which may be shared memory. A
 * render thread started by the constructor draws the panes turn by turn and posts finished
 * pictures back to the widget's thread. m_F_b_Create has to come before m_S_CreateViews, which
 * reads the computed rectangles.
 */
#include <panes/CCMS_PB_WndCtrl.h>

#include <panes/PanePlayback.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <common/CSFunc.h>
#include <common/GridGeometry.h>
#include <platform/CancelToken.h>
#include <platform/HandOver.h>

#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// A text gives the two grid dimensions and the pane count, then optionally the first and last cell
// of each pane. In the third one, 0_4 joins cells 0, 1, 3 and 4 of a three by three grid into one
// large pane, and the other five panes take one cell each: six in total. The menu's kCounts
// repeats these pane counts and has to change with them.
const char* const CCMS_PB_WndCtrl::vs_szLayouts[vs_nLayouts] = {
    "1,1,1", "2,2,4", "3,3,6;0_4,2_2,5_5,6_6,7_7,8_8", "3,3,9", "4,4,16"};

namespace dud::consoleplayer::internal {
namespace {

QString text(const char* key, const char* fallback) {
    std::string out;
    CAppEnv::s_objEnv.m_F_n_LoadString(key, out, fallback);
    return QString::fromStdString(out);
}

} // namespace
} // namespace dud::consoleplayer::internal

using namespace dud::consoleplayer::internal;

// The output is reset first, so a refused or null text leaves an empty layout behind, not the old
// one.
bool CCMS_PB_WndCtrl::s_F_b_ParseLayout(const char* textIn, stDef_Layout& layout) {
    layout = stDef_Layout {};
    if (!textIn)
        return false;
    // A layout text with any fault is refused whole.
    const std::optional<dud::common::GridLayout> parsed =
        dud::common::parseLayout(textIn, {dud::common::LayoutFaults::Refuse, vs_nViews, vs_nViews});
    if (!parsed)
        return false;
    layout.nColumns = parsed->columns;
    layout.nRows = parsed->rows;
    layout.nCount = int(parsed->spans.size());
    // Positions past the pane count are filled too, each with its own number as slot and cell.
    // This is the same order m_S_ResetViewOrder restores, so nOrder holds a value for every pane
    // whatever the layout.
    for (int j = 0; j < vs_nViews; ++j) {
        layout.nOrder[size_t(j)] = j;
        const dud::common::PaneSpan span = j < layout.nCount ? parsed->spans[size_t(j)] : dud::common::PaneSpan {j, j};
        layout.nFirstCell[size_t(j)] = span.first;
        layout.nLastCell[size_t(j)] = span.last;
    }
    return true;
}

// Turns the cell spans into pixel rectangles for a widget of the given size. An empty layout is
// left alone, and entries of rcPanes past the pane count are not written.
void CCMS_PB_WndCtrl::s_S_CalcPaneRects(stDef_Layout& layout, int width, int height) {
    if (layout.nCount < 1)
        return;
    dud::common::GridLayout grid;
    grid.columns = layout.nColumns;
    grid.rows = layout.nRows;
    for (int j = 0; j < layout.nCount; ++j)
        grid.spans.push_back({layout.nFirstCell[size_t(j)], layout.nLastCell[size_t(j)]});
    const std::vector<RECT> panes = dud::common::paneRects(grid, width, height);
    std::copy(panes.begin(), panes.end(), layout.rcPanes.begin());
}

CCMS_PB_WndCtrl::CCMS_PB_WndCtrl() {
    pm_pSysInfo = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    // With no shared record the widget works on its own copy, so pm_pSysInfo is not null from here
    // on and the other methods use it unchecked.
    if (!pm_pSysInfo)
        pm_pSysInfo = &m_stOwnSysInfo;
    // The previous division starts as layout 0, which is where a double click would lead if no
    // other layout had been chosen yet.
    pm_pSysInfo->byPlayerDivision = vs_nTopLayout;
    pm_pSysInfo->byPlayerDivisionPrev = 0;
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_objTextTimer.setInterval(vs_nTextTimerFirstMs);
    connect(&m_objTextTimer, &QTimer::timeout, this, [this] { m_S_OnTextTimer(); });
    // Started last, when the members it reads are built. Its turns do nothing until
    // m_S_CreateViews sets vm_bViewsReady.
    m_objRenderThread.m_F_n_CreaetThread(&CCMS_PB_WndCtrl::s_F_n_DrawThread, this);
}

CCMS_PB_WndCtrl::~CCMS_PB_WndCtrl() {
    // The panes go with this widget: the thread that draws them ends first.
    vm_bViewsReady = false;
    m_objRenderThread.m_F_n_CloseThread(1000);
}

bool CCMS_PB_WndCtrl::m_F_b_Create(const RECT& rect, QWidget* parent) {
    pm_pParent = parent;
    setParent(parent);
    setObjectName(QStringLiteral("WndCtrl"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setGeometry(rect.left, rect.top, rect.width(), rect.height());
    // The rectangles are computed from width() and height(), so the geometry has to be set before
    // this.
    m_S_LoadLayouts();
    show();
    m_objTextTimer.start();
    return true;
}

void CCMS_PB_WndCtrl::m_S_LoadLayouts() {
    for (int n = 0; n < vs_nLayouts; ++n) {
        s_F_b_ParseLayout(vs_szLayouts[n], m_stLayouts[size_t(n)]);
        s_S_CalcPaneRects(m_stLayouts[size_t(n)], width(), height());
    }
}

void CCMS_PB_WndCtrl::m_S_CalcAllRects() {
    for (auto& layout : m_stLayouts)
        s_S_CalcPaneRects(layout, width(), height());
}

// Builds the panes once; later calls return at once. Each pane becomes a Qt child of this widget
// and is deleted with it. The panes get their slots later, from m_S_SetLayout.
void CCMS_PB_WndCtrl::m_S_CreateViews() {
    if (vm_bViewsReady)
        return;
    // The top layout is used because it has a rectangle for each of the panes.
    const stDef_Layout& top = m_stLayouts[vs_nTopLayout];
    for (int i = 0; i < vs_nViews; ++i) {
        auto* view = new CCMS_PB_WndView;
        view->m_F_b_Create(top.rcPanes[size_t(i)], this, i);
        m_pViews[size_t(i)] = view;
    }
    // Set after the whole array is filled: the render thread walks m_pViews as soon as it sees
    // this flag.
    vm_bViewsReady = true;
}

CCMS_PB_WndView* CCMS_PB_WndCtrl::m_F_p_GetView(int index) const {
    return index >= 0 && index < vs_nViews ? m_pViews[size_t(index)] : nullptr;
}

int CCMS_PB_WndCtrl::m_F_n_CurrentLayout() const { return pm_pSysInfo->byPlayerDivision; }

// Records which slot a position shows, without touching the pane itself. The change appears at the
// next m_S_SetLayout, unless the caller sets the pane's channel as well.
void CCMS_PB_WndCtrl::m_S_SetOrder(int layout, int position, int slot) {
    if (layout < 0 || layout >= vs_nLayouts || position < 0 || position >= vs_nViews)
        return;
    m_stLayouts[size_t(layout)].nOrder[size_t(position)] = slot;
}

// Applies a layout to the panes. An n of -1 applies the current one again and keeps each pane's
// zoomed source rectangle; another valid n passes an empty rectangle, which the render turn
// replaces by the whole picture. Numbers outside -1 to vs_nTopLayout are ignored.
void CCMS_PB_WndCtrl::m_S_SetLayout(int n) {
    if (n > vs_nTopLayout || n < -1)
        return;
    // Choosing the layout already in use must not overwrite the previous one, or a double click
    // could no longer lead back. Going from 3 to 0 stores 3 as previous; choosing 0 again leaves
    // that 3 in place.
    if (n != -1 && n != pm_pSysInfo->byPlayerDivision) {
        pm_pSysInfo->byPlayerDivisionPrev = pm_pSysInfo->byPlayerDivision;
        pm_pSysInfo->byPlayerDivision = uint8_t(n);
    }
    // The division byte may lie in shared memory, so it is limited before it is used as an index.
    const int current = std::min<int>(pm_pSysInfo->byPlayerDivision, vs_nTopLayout);
    const stDef_Layout& layout = m_stLayouts[size_t(current)];
    // The division is already stored at this point, so a layout chosen before the panes exist is
    // the one applied later.
    if (!vm_bViewsReady)
        return;
    for (int i = 0; i < vs_nViews; ++i) {
        CCMS_PB_WndView* view = m_pViews[size_t(i)];
        if (i < layout.nCount) {
            const RECT src = n == -1 ? view->m_F_o_GetSrcRect() : RECT {};
            view->m_S_SetChannel(layout.nOrder[size_t(i)], src);
            const RECT& r = layout.rcPanes[size_t(i)];
            view->setGeometry(r.left, r.top, r.width(), r.height());
            view->m_F_o_GetRender().m_S_MoveOSD();
            // Compared after m_S_SetChannel, which may itself have moved the shared focus from the
            // pane's old slot to its new one.
            if (view->m_F_n_GetSlot() == dud::consoleshared::playerFocus(*pm_pSysInfo)) {
                pm_pFocusView = view;
                view->setFocus(Qt::OtherFocusReason);
            }
            view->show();
        } else {
            // Slot -1 drops the camera, picture and text records, so a hidden pane has nothing to
            // draw in its render turn.
            view->m_S_SetChannel(-1, RECT {});
            view->setGeometry(QRect());
            view->hide();
            if (pm_pFocusView == view)
                pm_pFocusView = nullptr;
        }
    }
    update();
}

void CCMS_PB_WndCtrl::m_S_SwapView(CCMS_PB_WndView* a, CCMS_PB_WndView* b) {
    if (!a || !b || a == b)
        return;
    // Both panes are read before either is changed, since the first m_S_SetChannel overwrites
    // values the second one needs. Each source rectangle travels with its slot, so a zoomed camera
    // stays zoomed in its new place.
    const int slotA = a->m_F_n_GetSlot(), slotB = b->m_F_n_GetSlot();
    const RECT srcA = a->m_F_o_GetSrcRect(), srcB = b->m_F_o_GetSrcRect();
    a->m_S_SetChannel(slotB, srcB);
    b->m_S_SetChannel(slotA, srcA);
    const int current = m_F_n_CurrentLayout();
    // The swap is written into the current layout too; otherwise the next resize would put the old
    // order back. Other layouts keep their own order.
    m_S_SetOrder(current, a->m_F_n_Index(), slotB);
    m_S_SetOrder(current, b->m_F_n_Index(), slotA);
    a->update();
    b->update();
}

void CCMS_PB_WndCtrl::m_S_ResetViewOrder() {
    for (auto& layout : m_stLayouts)
        for (int j = 0; j < vs_nViews; ++j)
            layout.nOrder[size_t(j)] = j;
    m_S_SetLayout(-1);
}

// Moves the grid between its parent and a frameless window of its own. Changing the parent hides a
// Qt widget, hence the show() further down.
void CCMS_PB_WndCtrl::m_S_SetFullScreen(bool on) {
    RECT bounds {};
    if (on) {
        CSFunc::s_S_GetWndPlacedScreenRect(this, bounds);
        setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        // Hidden after the grid has left it, because hiding a parent hides its children as well.
        if (pm_pParent)
            pm_pParent->hide();
        pm_pSysInfo->byPlayerFullScreen = 1;
    } else {
        if (pm_pParent && parentWidget() != pm_pParent)
            setParent(pm_pParent, Qt::Widget);
        if (pm_pParent) {
            // Leaves a strip of vs_nSliderHeight free at the bottom of the parent; the height is
            // held at zero when the parent is lower than that.
            bounds = RECT {0, 0, pm_pParent->width(), std::max(0, pm_pParent->height() - vs_nSliderHeight)};
            pm_pParent->show();
        }
        pm_pSysInfo->byPlayerFullScreen = 0;
    }
    setGeometry(bounds.left, bounds.top, bounds.width(), bounds.height());
    show();
    setFocus(Qt::OtherFocusReason);
    // The rectangles are refreshed before the layout is applied again, and -1 keeps the zoom of
    // each pane across the switch.
    m_S_CalcAllRects();
    m_S_SetLayout(-1);
}

// Builds the menu with a command number in the data of each entry, which m_S_OnCommand of the pane
// decodes. The caller owns the menu, and the submenus go with it. Without a pane, or with a pane
// that has no slot, the zoom, snapshot and full-screen entries are left out.
std::unique_ptr<QMenu> CCMS_PB_WndCtrl::m_F_p_BuildMenu(CCMS_PB_WndView* pane) {
    auto menu = std::make_unique<QMenu>();
    const int paneSlot = pane ? pane->m_F_n_GetSlot() : -1;
    QMenu* cameras = menu->addMenu(text("ShowPBCamera", "Show Playback Camera"));
    for (int slot = 0; slot < dud::dovrakin::kSlotCount; ++slot) {
        CShmPlaybackCamInfo info;
        // A slot with an empty address has no camera to offer and gets no entry.
        if (!info.m_F_n_Init(slot, false) || info.m_F_p_GetData()->szAddress[0] == 0)
            continue;
        const auto* cam = info.m_F_p_GetData();
        QAction* act = cameras->addAction(QString::fromStdU16String(cam->szCamName.get()));
        act->setData(vs_nCmdSlot + slot);
        act->setCheckable(true);
        act->setChecked(slot == paneSlot);
    }
    QMenu* layouts = menu->addMenu(text("Division", "Division"));
    const QString division = text("Division", "Division");
    static constexpr int kCounts[vs_nLayouts] = {1, 4, 6, 9, 16};
    for (int n = 0; n < vs_nLayouts; ++n)
        layouts->addAction(QString::asprintf("%d ", kCounts[n]) + division)->setData(vs_nCmdLayout + n);
    if (paneSlot >= 0) {
        QAction* zoom = menu->addAction(text("DigitalZoom", "Digital Zoom"));
        zoom->setData(vs_nCmdZoom);
        zoom->setCheckable(true);
        zoom->setChecked(pane->m_F_p_GetCamera() && pane->m_F_p_GetCamera()->byZoom);
        menu->addAction(text("Snapshot", "Snapshot"))->setData(vs_nCmdSnapshot);
        QAction* full = menu->addAction(text("FullScreen", "FullScreen"));
        full->setData(vs_nCmdFullScreen);
        full->setCheckable(true);
        full->setChecked(pm_pSysInfo->byPlayerFullScreen != 0);
    }
    menu->addAction(text("RestoreDivisionDefault", "Restore Division Default"))->setData(vs_nCmdRestore);
    menu->addAction(text("MotionSearch", "Motion Search"))->setData(vs_nCmdMotionSearch);
    menu->addAction(text("SequentialSearch", "Sequential Search"))->setData(vs_nCmdSequentialSearch);
    return menu;
}

void CCMS_PB_WndCtrl::m_S_ShowMenu(CCMS_PB_WndView* pane, QPoint globalPos) {
    if (!pane)
        return;
    std::unique_ptr<QMenu> menu = m_F_p_BuildMenu(pane);
    // Runs until the user chooses or dismisses the menu; a dismissed one gives null. The choice
    // goes to the pane that was clicked, even when the command concerns the whole grid.
    QAction* chosen = menu->exec(globalPos);
    if (chosen && chosen->data().isValid())
        pane->m_S_OnCommand(chosen->data().toInt());
}

void CCMS_PB_WndCtrl::resizeEvent(QResizeEvent* event) {
    // m_S_SetLayout reads the stored rectangles, so they are computed first.
    m_S_CalcAllRects();
    if (vm_bViewsReady)
        m_S_SetLayout(-1);
    QWidget::resizeEvent(event);
}

void CCMS_PB_WndCtrl::paintEvent(QPaintEvent* event) {
    // WA_OpaquePaintEvent stops Qt from clearing the background, so the area between and around
    // the panes has to be filled here.
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}

void CCMS_PB_WndCtrl::m_S_OnTextTimer() {
    if (vm_bViewsReady)
        for (CCMS_PB_WndView* view : m_pViews)
            view->m_S_ShowOSD(false);
    // The first tick comes after vs_nTextTimerFirstMs; from then on the timer runs at the regular
    // interval.
    m_objTextTimer.setInterval(vs_nTextTimerMs);
}

// Does one turn of the render thread: each pane draws if it needs to, and those with a new picture
// are collected for one common hand-over. Widgets may be painted only on the thread that owns
// them, so the showing is queued to the grid.
uint32_t CCMS_PB_WndCtrl::s_F_n_DrawThread(void* arg) {
    thread_local bool named = false;
    if (!named) {
        dud::platform::setThreadName("PBPaneRender");
        named = true;
    }
    auto* grid = static_cast<CCMS_PB_WndCtrl*>(arg);
    if (!grid->vm_bViewsReady)
        return vs_nRenderMs;
    // The new pictures of one turn are shown together: one composition of the window for all,
    // where a call per pane could have the window composed once for each.
    std::vector<QPointer<CCMS_PB_WndView>> ready;
    for (CCMS_PB_WndView* view : grid->m_pViews)
        if (view->m_S_RenderTurn())
            ready.emplace_back(view);
    // Qt hands the call over under a lock the race detector does not see.
    if (!ready.empty())
        QMetaObject::invokeMethod(grid, dud::platform::HandedCall([ready = std::move(ready)] {
                                      for (const QPointer<CCMS_PB_WndView>& view : ready)
                                          if (view)
                                              view->m_S_ShowHandover();
                                  }),
                                  Qt::QueuedConnection);
    return vs_nRenderMs;
}
