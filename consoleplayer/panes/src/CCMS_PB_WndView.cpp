/*
 * Shows one camera slot in one pane and handles its mouse, keys, menu commands and searches. The
 * picture, camera and text records are found by slot in shared memory when m_S_SetChannel runs.
 * The render thread calls m_S_RenderTurn while the widget's thread changes the slot and the source
 * rectangle, so both sides take m_mxLock around that state. Zooming and panning change the source
 * rectangle, raise vm_bRedraw and leave the drawing to the next turn. The search dialogs reach
 * back through a static callback that steers the playback held by the grid.
 */
#include <panes/CCMS_PB_WndView.h>

#include <panes/CCMS_PB_WndCtrl.h>
#include <panes/PanePlayback.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <ferrolan/Ferrolan.h>
#include <pennisk/Pennisk.h>

#include <common/CSFunc.h>

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace dud::consoleplayer::internal {
namespace {

// These numbers are cast to the playback engine's control enumeration in
// PlaybackServices::setControl, so they have to match its values.
constexpr int kControlPause = 2;
constexpr int kControlMotion = 6;

// A rectangle turned inside out counts as empty too. An empty source rectangle means that no part
// of the picture has been chosen yet.
bool emptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

TIME_ZONE_INFORMATION playerZone(const nsDUD::stDef_SYS_INFO* sys) {
    TIME_ZONE_INFORMATION zone;
    // The zone is kept in the system record as raw bytes, so it is copied out and not read through
    // a cast pointer.
    if (sys)
        std::memcpy(&zone, sys->byTimeZonePlayer, sizeof zone);
    return zone;
}

} // namespace
} // namespace dud::consoleplayer::internal

using namespace dud::consoleplayer::internal;

CCMS_PB_WndView::CCMS_PB_WndView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves have to arrive without a pressed button as well: mouseMoveEvent takes the keyboard
    // focus and sets the cursor on them.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    pm_pSysInfo = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    m_objPanTimer.setInterval(vs_nPanTimerMs);
    connect(&m_objPanTimer, &QTimer::timeout, this, [this] { m_S_OnPanTimer(); });
}

CCMS_PB_WndView::~CCMS_PB_WndView() = default;

// The index is also the pane's position in the layouts' order, which m_S_SwapView and
// m_S_OnCommand rely on when they store a slot.
bool CCMS_PB_WndView::m_F_b_Create(const RECT& rect, CCMS_PB_WndCtrl* grid, int index) {
    pm_pGrid = grid;
    vm_nIndex = index;
    setParent(grid);
    setObjectName(QString::asprintf("View%03d", index));
    setProperty("controlId", vs_nBaseId + index);
    setGeometry(rect.left, rect.top, rect.width(), rect.height());
    show();
    return true;
}

int CCMS_PB_WndView::m_F_n_GetSlot() const {
    std::lock_guard lock(m_mxLock);
    return vm_nSlot;
}

RECT CCMS_PB_WndView::m_F_o_GetSrcRect() const {
    std::lock_guard lock(m_mxLock);
    return m_rcSrc;
}

// Binds the pane to a slot and sets the part of the picture to show. An empty rectangle asks for
// the whole picture. Slots outside the valid range, -1 among them, leave the pane without records.
// The records are looked up again only when the slot changes.
void CCMS_PB_WndView::m_S_SetChannel(int slot, const RECT& rect) {
    std::lock_guard lock(m_mxLock);
    if (slot != vm_nSlot) {
        // Only a shown slot passes the focus on: a pane without one must not take the focus
        // of "no slot".
        if (pm_pSysInfo && vm_nSlot >= 0 && dud::consoleshared::playerFocus(*pm_pSysInfo) == vm_nSlot)
            dud::consoleshared::setPlayerFocus(*pm_pSysInfo, slot);
        vm_nSlot = slot;
        pm_pCamera = nullptr;
        pm_pPicture = nullptr;
        pm_pText = nullptr;
        if (slot >= 0 && slot < dud::dovrakin::kSlotCount) {
            CShmPlaybackCamInfo info;
            CShmPlaybackCamVideo video;
            CShmPlaybackCamText text;
            // The three records are independent: one that cannot be opened stays null and the
            // others are still used.
            if (info.m_F_n_Init(slot, true))
                pm_pCamera = info.m_F_p_GetData();
            if (video.m_F_n_Init(slot, true))
                pm_pPicture = video.m_F_p_GetData();
            if (text.m_F_n_Init(slot, true))
                pm_pText = text.m_F_p_GetData();
        }
        // A size of zero makes the next render turn take the new camera's picture for a size
        // change and show it whole, unless the size is filled in below.
        vm_nSeenWidth = vm_nSeenHeight = 0;
    }
    m_rcSrc = rect;
    m_objRender.m_S_SetSlot(vm_nSlot, pm_pCamera, m_F_o_LivePicture());
    dud::common::PictureHead head;
    // With a rectangle given, the present picture size is noted as already seen. Otherwise
    // m_S_RenderTurn would find 0 against, say, 1920, take that for a change and replace the
    // zoomed rectangle by the whole picture.
    if (vm_nSlot >= 0 && pm_pPicture && !emptyRect(rect) && m_F_b_PictureHead(head)) {
        vm_nSeenWidth = head.header.biWidth;
        vm_nSeenHeight = head.header.biHeight;
    }
    if (vm_nSlot < 0 || !pm_pPicture)
        m_objRender.m_S_DestroyOSD();
}

void CCMS_PB_WndView::m_S_ShowOSD(bool force) {
    if (!pm_pGrid || !pm_pPicture)
        return;
    QString line;
    // A slot without a text record passes an empty line, so the rest of the overlay is still
    // handled.
    if (pm_pText)
        line = QString::fromStdU16String(pm_pText->szText.get());
    m_objRender.m_S_ShowOSD(this, force, line);
}

// Runs on the render thread, once per turn, and returns true when there is a new picture to hand
// over. It settles the source rectangle first, because m_S_Draw works from it.
bool CCMS_PB_WndView::m_S_RenderTurn() {
    std::lock_guard lock(m_mxLock);
    const bool redraw = vm_bRedraw;
    // Read and cleared under the lock, so a request raised later is kept for the next turn.
    vm_bRedraw = false;
    dud::common::PictureHead head;
    if (pm_pPicture && dud::common::readHead(m_F_o_LivePicture(), head) == dud::common::PictureRead::Moving) {
        // Being rewritten: the size seen stays until the picture is whole again.
    } else if (pm_pPicture) {
        // The engine rewrites the record while it plays: its size is read, whole, once a turn.
        const int w = head.header.biWidth, h = head.header.biHeight;
        // A zoomed rectangle belongs to the old size. When the picture goes from 704 by 576 to
        // 1920 by 1080, the zoom is dropped and the rectangle becomes 0, 0, 1920, 1080.
        if (w != vm_nSeenWidth || h != vm_nSeenHeight) {
            vm_nSeenWidth = w;
            vm_nSeenHeight = h;
            m_rcSrc = RECT {0, 0, w, h};
        }
        // Catches the empty rectangle left by m_S_SetChannel when the slot, and so the size, did
        // not change.
        if (emptyRect(m_rcSrc))
            m_rcSrc = RECT {0, 0, w, h};
    } else {
        m_rcSrc = RECT {};
    }
    return m_objRender.m_S_Draw(this, m_rcSrc, redraw);
}

// ---- painting

void CCMS_PB_WndView::paintEvent(QPaintEvent* event) {
    m_objRender.m_S_Paint(this, event->rect());
    const int m = CCMS_PB_Render::vs_nMargin;
    // The frame is drawn again only when the exposed area reaches into the margin; a paint that
    // stays inside leaves it untouched.
    if (!rect().adjusted(m, m, -m, -m).contains(event->rect())) {
        QPainter painter(this);
        const bool focused = pm_pGrid && pm_pGrid->m_F_p_GetFocusView() == this;
        painter.setPen(focused ? QColor(255, 0, 0) : QColor(0, 255, 0));
        painter.setBrush(Qt::NoBrush);
        // A pen outline covers one pixel more than the rectangle's width and height. In a pane 200
        // wide the right line has to fall on column 199, hence the reduction by one.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // A paint asked for by a hand-over, or one under the text overlays only (their text
    // changed), needs no new picture: redrawing for them would never end.
    const bool own = m_objRender.m_F_b_TakeOwnPaint();
    if (!own && !event->region().subtracted(m_objRender.m_F_o_TextRegion()).isEmpty()) {
        std::lock_guard lock(m_mxLock);
        // A real exposure, such as a resize or an uncovered part, asks the render thread for a
        // fresh picture even if the camera has sent no new one.
        vm_bRedraw = true;
    }
    // The overlays keep their pictures: only a changed text is drawn again.
    m_S_ShowOSD(false);
    // Painted here with the picture: text windows recomposed over it would double the paints.
    MyLib::clsTWnd::s_S_PaintOverlays(this, event->region());
}

void CCMS_PB_WndView::m_S_UpdateSurface() { m_objRender.m_S_SetSurface(isVisible(), width(), height()); }

void CCMS_PB_WndView::showEvent(QShowEvent* event) {
    m_S_UpdateSurface();
    QWidget::showEvent(event);
}

void CCMS_PB_WndView::hideEvent(QHideEvent* event) {
    // The state is given as false and not asked of isVisible(), which stays true while the window
    // is merely minimised.
    m_objRender.m_S_SetSurface(false, width(), height());
    m_objRender.m_S_ShowOSDWindows(false);
    QWidget::hideEvent(event);
}

void CCMS_PB_WndView::resizeEvent(QResizeEvent* event) {
    m_S_UpdateSurface();
    QWidget::resizeEvent(event);
}

// ---- focus and cursor

void CCMS_PB_WndView::m_S_Activate() {
    if (pm_pSysInfo)
        dud::consoleshared::setPlayerFocus(*pm_pSysInfo, m_F_n_GetSlot());
    if (pm_pGrid) {
        CCMS_PB_WndView* old = pm_pGrid->m_F_p_GetFocusView();
        if (old != this) {
            if (old)
                old->update();
            pm_pGrid->m_S_SetFocusView(this);
            setFocus(Qt::MouseFocusReason);
            update();
        }
    }
    m_S_SetZoomCursor();
}

// Takes no lock itself; the callers hold m_mxLock around it. A header with a zero width or height
// does not count as a picture.
bool CCMS_PB_WndView::m_F_b_HasPictureSize() const {
    dud::common::PictureHead head;
    return m_F_b_PictureHead(head) && head.header.biWidth != 0 && head.header.biHeight != 0;
}

// Zoom needs the focus pane, the camera's zoom flag and a picture with a size. It takes m_mxLock,
// so it is called with the lock released, as the mouse handlers do.
bool CCMS_PB_WndView::m_F_b_ZoomEnabled() const {
    std::lock_guard lock(m_mxLock);
    return pm_pGrid && pm_pGrid->m_F_p_GetFocusView() == this && pm_pCamera && pm_pCamera->byZoom &&
           m_F_b_HasPictureSize();
}

// Shows an open hand when zoom is possible, a closed one during a drag and the arrow otherwise. It
// is called again after each change of one of these conditions that is handled here.
void CCMS_PB_WndView::m_S_SetZoomCursor() {
    if (m_F_b_ZoomEnabled()) {
        vm_nCursorId = m_F_b_Pressed() ? vs_nCursorZoomDrag : vs_nCursorZoom;
        setCursor(vm_nCursorId == vs_nCursorZoom ? Qt::OpenHandCursor : Qt::ClosedHandCursor);
    } else {
        vm_nCursorId = 0;
        setCursor(Qt::ArrowCursor);
    }
}

// ---- zoom

void CCMS_PB_WndView::m_S_ClampZoom(RECT& rect) const {
    dud::common::PictureHead head;
    if (m_F_b_PictureHead(head))
        dud::common::holdInside(rect, head.header.biWidth, head.header.biHeight);
}

dud::common::ZoomFrame CCMS_PB_WndView::m_F_o_ZoomFrame() const {
    // The pane steps by a fortieth of the picture, whatever the zoom depth.
    dud::common::PictureHead head;
    m_F_b_PictureHead(head);
    // For a picture of 1920 by 1080 a fortieth is 48 by 27 pixels. The pane size goes along so
    // that pane positions can be related to the picture.
    return dud::common::ZoomFrame {head.header.biWidth, head.header.biHeight, width(), height(),
                                   dud::common::ZoomStep::PictureFortieth};
}

// Zooms towards a point given in pane coordinates. The rectangle is changed in place under the
// lock, and a refused step ends without a redraw.
void CCMS_PB_WndView::m_S_ZoomIn(QPoint client) {
    {
        std::lock_guard lock(m_mxLock);
        if (!m_F_b_HasPictureSize() || emptyRect(m_rcSrc) ||
            !dud::common::zoomIn(m_rcSrc, m_F_o_ZoomFrame(), client.x(), client.y()))
            return;
        // The picture itself has not changed, so the render thread needs this flag to draw the new
        // section.
        vm_bRedraw = true;
    }
    update();
}

void CCMS_PB_WndView::m_S_ZoomOut() {
    {
        std::lock_guard lock(m_mxLock);
        if (!m_F_b_HasPictureSize() || emptyRect(m_rcSrc) || !dud::common::zoomOut(m_rcSrc, m_F_o_ZoomFrame()))
            return;
        vm_bRedraw = true;
    }
    update();
}

// ---- mouse and keys

void CCMS_PB_WndView::mouseMoveEvent(QMouseEvent* event) {
    // The first move after entering takes the keyboard focus, so Escape reaches the pane under the
    // pointer. leaveEvent arms this again.
    if (!vm_bTracking) {
        vm_bTracking = true;
        setFocus(Qt::MouseFocusReason);
    }
    // The point follows the pointer only while zoom is possible. In a drag that is meant to swap
    // panes it stays equal to m_ptHandled, and the pan timer finds nothing to do.
    if (m_F_b_Pressed() && m_F_b_ZoomEnabled())
        m_ptCurrent = event->globalPosition().toPoint();
    m_S_SetZoomCursor();
}

void CCMS_PB_WndView::leaveEvent(QEvent* event) {
    vm_bTracking = false;
    QWidget::leaveEvent(event);
}

void CCMS_PB_WndView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Comes before the zoom test below, which holds for the focus pane alone.
        m_S_Activate();
        m_objPanTimer.start();
        m_ptDragStart = m_ptHandled = m_ptCurrent = event->globalPosition().toPoint();
        {
            std::lock_guard lock(m_mxLock);
            // The rectangle at the moment of the press is the fixed base for the whole drag.
            m_rcPress = m_rcSrc;
        }
        if (m_F_b_ZoomEnabled()) {
            m_S_SetZoomCursor();
            // Keeps the moves and the release coming to this pane when the pointer leaves it.
            grabMouse();
        }
    } else if (event->button() == Qt::RightButton) {
        m_S_Activate();
    }
    event->accept();
}

// Panning is done at the timer's pace, not per mouse move, so a burst of moves costs one redraw. A
// tick without movement since the last one returns at once.
void CCMS_PB_WndView::m_S_OnPanTimer() {
    if (!m_F_b_Pressed() || m_ptCurrent == m_ptHandled || width() <= 0 || height() <= 0)
        return;
    {
        std::lock_guard lock(m_mxLock);
        // Without a picture there is nothing to pan.
        if (pm_pPicture) {
            // The shift is measured from the press and applied to m_rcPress, so rounding does not
            // add up. Pressed at 400, 300 with the pointer now at 430, 290, the shift is 30, -10;
            // at 460, 290 it is 60, -10, again from the press rectangle.
            const QPoint moved = m_ptCurrent - m_ptDragStart;
            m_rcSrc = dud::common::dragged(m_rcPress, moved.x(), moved.y(), m_F_o_ZoomFrame());
            vm_bRedraw = true;
        }
    }
    m_ptHandled = m_ptCurrent;
    update();
}

void CCMS_PB_WndView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // Asked before anything changes, because activating another pane below would take the focus,
    // and with it the zoom, from this one.
    const bool zoom = m_F_b_ZoomEnabled();
    // Without the capture the drop lands on the pane under the pointer, which takes this one's place.
    if (!zoom && pm_pGrid && m_F_b_Pressed()) {
        const QPoint at = pm_pGrid->mapFromGlobal(event->globalPosition().toPoint());
        auto* target = qobject_cast<CCMS_PB_WndView*>(pm_pGrid->childAt(at));
        if (target && target != this && target->isVisible() && pm_pGrid->m_F_p_GetFocusView() == this) {
            // The target is activated before the swap so that the focus follows the dragged
            // camera. Dragging slot 3 onto slot 7 first puts the focus on 7; when the target then
            // changes from 7 to 3, m_S_SetChannel passes the focus on to 3.
            target->m_S_Activate();
            pm_pGrid->m_S_SwapView(this, target);
        }
    }
    // With the three points equal again, a late timer tick has no movement to handle.
    m_ptDragStart = m_ptHandled = m_ptCurrent = QPoint(-1, -1);
    m_objPanTimer.stop();
    if (zoom) {
        m_S_SetZoomCursor();
        releaseMouse();
    } else {
        update();
    }
    event->accept();
}

// Switches between the single view and the layout used before it. From layout 3 with slot 5 in
// this pane, layout 0 gets slot 5 and 3 is kept as previous; the next double click goes back to 3.
void CCMS_PB_WndView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pm_pGrid || !pm_pSysInfo)
        return;
    if (pm_pSysInfo->byPlayerDivision != 0) {
        // The slot is stored first, because m_S_SetLayout reads the order when it fills the panes.
        pm_pGrid->m_S_SetOrder(0, 0, m_F_n_GetSlot());
        pm_pGrid->m_S_SetLayout(0);
    } else {
        pm_pGrid->m_S_SetLayout(pm_pSysInfo->byPlayerDivisionPrev);
    }
}

void CCMS_PB_WndView::wheelEvent(QWheelEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!m_F_b_ZoomEnabled() || !rect().contains(at) || event->angleDelta().y() == 0)
        return;
    if (event->angleDelta().y() > 0)
        m_S_ZoomIn(at);
    else
        m_S_ZoomOut();
    event->accept();
}

void CCMS_PB_WndView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && pm_pSysInfo && pm_pSysInfo->byPlayerFullScreen && pm_pGrid) {
        pm_pGrid->m_S_SetFullScreen(false);
        return;
    }
    // Other keys, and Escape outside full screen, get Qt's usual handling, which offers them to
    // the parent.
    QWidget::keyPressEvent(event);
}

void CCMS_PB_WndView::contextMenuEvent(QContextMenuEvent* event) {
    if (pm_pGrid)
        pm_pGrid->m_S_ShowMenu(this, event->globalPos());
}

// ---- commands

void CCMS_PB_WndView::m_S_OnCommand(int id) {
    if (!pm_pGrid)
        return;
    if (id >= CCMS_PB_WndCtrl::vs_nCmdSlot && id < CCMS_PB_WndCtrl::vs_nCmdSlot + 200) {
        const int slot = id - CCMS_PB_WndCtrl::vs_nCmdSlot;
        m_S_SetChannel(slot, RECT {});
        // Without this entry the next layout pass, for example on a resize, would bring the former
        // slot back.
        pm_pGrid->m_S_SetOrder(pm_pGrid->m_F_n_CurrentLayout(), vm_nIndex, slot);
        update();
        return;
    }
    switch (id) {
    case CCMS_PB_WndCtrl::vs_nCmdLayout + 0:
    case CCMS_PB_WndCtrl::vs_nCmdLayout + 1:
    case CCMS_PB_WndCtrl::vs_nCmdLayout + 2:
    case CCMS_PB_WndCtrl::vs_nCmdLayout + 3:
    case CCMS_PB_WndCtrl::vs_nCmdLayout + 4:
    case CCMS_PB_WndCtrl::vs_nCmdLayout + 5:
    case CCMS_PB_WndCtrl::vs_nCmdLayout + 6:
        // Numbers above the top layout are accepted here and ignored by m_S_SetLayout.
        pm_pGrid->m_S_SetLayout(id - CCMS_PB_WndCtrl::vs_nCmdLayout);
        break;
    case CCMS_PB_WndCtrl::vs_nCmdRestore:
        pm_pGrid->m_S_ResetViewOrder();
        break;
    case CCMS_PB_WndCtrl::vs_nCmdZoom:
        if (pm_pCamera) {
            // The flag belongs to the camera's record, not to the pane, so it goes with the camera
            // when panes are swapped.
            pm_pCamera->byZoom = pm_pCamera->byZoom ? 0 : 1;
            m_S_SetZoomCursor();
        }
        break;
    case CCMS_PB_WndCtrl::vs_nCmdSnapshot: {
        stDef_SnapshotOne shot;
        shot.pLang = CAppEnv::s_objEnv.m_F_p_GetLangXml();
        shot.pTimeZone = pm_pSysInfo ? pm_pSysInfo->byTimeZonePlayer : nullptr;
        {
            std::lock_guard lock(m_mxLock);
            shot.nIndex = vm_nSlot;
            // A copy of one whole picture: the engine rewrites the record while the report is up.
            dud::common::copyPicture(m_F_o_LivePicture(), shot.oPicture);
            if (pm_pCamera)
                shot.sCamName = CSFunc::s_F_s_UnicodeToUtf8(pm_pCamera->szCamName.get());
        }
        // Not under the lock: the report is modal, and the render thread must go on meanwhile.
        gLib_S_SnapshotOne(shot);
        break;
    }
    case CCMS_PB_WndCtrl::vs_nCmdFullScreen:
        // Without a system record the flag cannot be read, and the command switches to full
        // screen.
        pm_pGrid->m_S_SetFullScreen(!(pm_pSysInfo && pm_pSysInfo->byPlayerFullScreen));
        break;
    case CCMS_PB_WndCtrl::vs_nCmdMotionSearch:
        m_S_MotionSearch();
        break;
    case CCMS_PB_WndCtrl::vs_nCmdSequentialSearch:
        m_S_SequentialSearch();
        break;
    default:
        break;
    }
}

// Pauses the playback and gives the time of the current frame as the start of a search. A pane
// without a picture returns false and leaves the playback running.
bool CCMS_PB_WndView::m_F_b_PauseForSearch(uint64_t& frameTime) {
    if (!pm_pPicture)
        return false;
    if (pm_pGrid && pm_pGrid->m_F_p_GetPlayback())
        pm_pGrid->m_F_p_GetPlayback()->pause();
    frameTime = m_F_o_LivePicture().frameTime();
    return true;
}

void CCMS_PB_WndView::m_S_MotionSearch() {
    uint64_t start = 0;
    if (!m_F_b_PauseForSearch(start))
        return;
    // The record is a member because the callback later hands its address to the playback. The
    // start time is filled in before the dialog opens, since events 2 and 5 jump back to it.
    m_stMotion = stDef_MotionSearch {};
    m_stMotion.slot = m_F_n_GetSlot();
    m_stMotion.stepFirst = false;
    m_stMotion.start = start;
    m_stMotion.current = 0;
    m_stMotion.found = 0;
    const TIME_ZONE_INFORMATION zone = playerZone(pm_pSysInfo);
    // The console's environment: the dialog speaks the console's language.
    gLib_S_MotionSearch(&CAppEnv::s_objEnv, this, &CCMS_PB_WndView::s_F_n_SearchCallback, &zone);
}

void CCMS_PB_WndView::m_S_SequentialSearch() {
    uint64_t start = 0;
    if (!m_F_b_PauseForSearch(start))
        return;
    dud::consoleplayer::PanePlayback* playback = pm_pGrid ? pm_pGrid->m_F_p_GetPlayback() : nullptr;
    if (!playback)
        return;
    const int slot = m_F_n_GetSlot();
    // Without a current recording the search runs to the end of the play span.
    uint64_t end = playback->playEnd();
    uint64_t fileEnd = 0;
    if (playback->selectedFileEnd(slot, fileEnd))
        end = std::min(fileEnd, end);
    const TIME_ZONE_INFORMATION zone = playerZone(pm_pSysInfo);
    const SearchTime t = gLib_F_n_SequentialSearch(&CAppEnv::s_objEnv, playback->cameraId(slot), start, end, this,
                                                   &CCMS_PB_WndView::s_F_n_SearchCallback, &zone);
    // Zero means that no time was chosen; the position is then left where the pause put it.
    if (t != 0)
        playback->setPlayTime(t, true);
}

// Serves both search dialogs: kind 0 feeds the sequential search, kind 1 carries the motion search
// events. The owner has to be the pane that opened the dialog, since it is cast back unchecked.
int CCMS_PB_WndView::s_F_n_SearchCallback(void* owner, int kind, void* dialog, int event) {
    auto* pane = static_cast<CCMS_PB_WndView*>(owner);
    if (!pane || !pane->pm_pGrid)
        return 0;
    dud::consoleplayer::PanePlayback* playback = pane->pm_pGrid->m_F_p_GetPlayback();
    if (!playback)
        return 0;
    if (kind == 0) {
        playback->feedSequentialSearch(dialog);
        return 0;
    }
    if (kind != 1 || !pane->pm_pPicture)
        return 0;
    stDef_MotionSearch& rec = pane->m_stMotion;
    // The pause comes first, so the jump is made in a playback that has been told to stand still.
    const auto pauseAndJump = [&](uint64_t time) {
        playback->setControl(kControlPause, nullptr);
        playback->setPlayTime(time, true);
    };
    switch (event) {
    case 0: {
        dud::common::PictureCopy picture;
        // The copy can fail while the record is being rewritten; the dialog then gets no image
        // instead of a torn one.
        if (dud::common::copyPicture(pane->m_F_o_LivePicture(), picture) == dud::common::PictureRead::Whole)
            gLib_S_SetImage(dialog, picture.header, picture.pixels.data(), picture.frameTime, true);
        break;
    }
    case 1:
        pauseAndJump(rec.found);
        break;
    case 2:
        pauseAndJump(rec.start);
        break;
    case 3:
        // The option and the dialog are stored before the control call, because the playback
        // receives the record by pointer.
        rec.stepFirst = gLib_F_b_Find(dialog);
        rec.dialog = dialog;
        playback->setControl(kControlMotion, &rec);
        break;
    case 4:
        pauseAndJump(rec.current);
        break;
    case 5:
        playback->setControl(kControlPause, nullptr);
        // Progress goes back to the start, so event 4 no longer jumps to a time from the earlier
        // run.
        rec.current = rec.start;
        playback->setPlayTime(rec.start, true);
        break;
    default:
        break;
    }
    return 0;
}
