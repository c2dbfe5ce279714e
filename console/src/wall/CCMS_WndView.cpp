/*
 * Draws one tile of the live wall: its title strip, the video or a picture of the connection
 * state, and a zoom worked by wheel and drag. m_S_SetStream publishes a demand, and repeated calls
 * of m_S_Refresh follow it by opening the shared-memory channels and drawing new pictures.
 * m_mxFrame guards the channels and the last frame, m_mxZoom the zoom and drag state. Setting
 * vm_nLastFrameTime to 0 is how the zoom code asks for the same picture to be drawn again.
 */
#include <console/CCMS_WndView.h>

#include <console/CWndDivManager_Live.h>

#include "../ConsoleResources.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>

#include <common/CXmlObj.h>
#include <common/GridGeometry.h>
#include <platform/Tick.h>

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

namespace {

// The wall's zoom steps by a fortieth of the rectangle shown.
dud::common::ZoomFrame zoomFrame(QSize picture, QSize client) {
    return dud::common::ZoomFrame{picture.width(), picture.height(), client.width(), client.height(),
                                  dud::common::ZoomStep::PictureFortieth};
}

// The cursor of a resource id, made once; the arrow when the picture is missing.
QCursor resourceCursor(int id) {
    const QPixmap pixmap(QStringLiteral(":/console/%1.png").arg(id));
    if (pixmap.isNull())
        return QCursor(Qt::ArrowCursor);
    return QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
}

} // namespace

// ---------------------------------------------------------------------------- title strip

CWndDivViewHeaderLive::CWndDivViewHeaderLive(CEnvObj* env) : pm_pEnv(env) {}

int CWndDivViewHeaderLive::m_F_n_Init(stDef_WndViewHeader_InitInfo& info) {
    return CWndDivViewHeaderBase::m_F_n_Init(info);
}

void CWndDivViewHeaderLive::paintEvent(QPaintEvent* event) {
    {
        // This painter must be gone before the base class paints, since a widget takes one active
        // QPainter at a time.
        QPainter painter(this);
        OnEraseBkgnd(painter, rect());
    }
    CWndDivViewHeaderBase::paintEvent(event);
}

void CWndDivViewHeaderLive::OnEraseBkgnd(QPainter& painter, const QRect& clip) {
    const bool focus = pm_pView && pm_pView->m_F_n_GetFocusStat();
    const QImage* picture = focus ? pm_pEnv->pm_pImgBackgroundFocus.get() : pm_pEnv->pm_pImgBackground.get();
    const QRect target(clip.left(), clip.top(), clip.width() + vs_nExtraWidth, clip.height());
    if (picture && !picture->isNull())
        painter.drawImage(target, *picture);
    else
        painter.fillRect(target, focus ? QColor(70, 90, 130) : QColor(40, 40, 40));
}

void CWndDivViewHeaderLive::m_S_DrawHeader(QPainter& painter) {
    stDef_WndView_CamInfo info;
    if (pm_pView)
        pm_pView->m_S_GetCamInfo(info);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(Qt::white);
    // drawText places the baseline, so the ascent is added to make vs_nTextY the top of the text:
    // a top of 3 with an ascent of 11 draws at 14.
    painter.drawText(vs_nTextX, vs_nTextY + painter.fontMetrics().ascent(), info.sName);
}

// ---------------------------------------------------------------------------- tile

CCMS_WndView::CCMS_WndView(CShmRunTick* runTick) : pm_pRunTick(runTick) {
    dud::console::initConsoleResources();
    // The timer fires once; OnTimer starts it again while a drag lasts, so it runs out by itself
    // when the drag is over.
    m_tmDrag.setSingleShot(true);
    m_tmDrag.setInterval(vs_nDragMs);
    connect(&m_tmDrag, &QTimer::timeout, this, [this] { OnTimer(vs_nTimerDrag); });
}

CCMS_WndView::~CCMS_WndView() {
    std::lock_guard lock(m_mxFrame);
    m_S_ReleaseChannels();
}

CWndDivViewHeaderBase* CCMS_WndView::m_F_p_CreateHeader() { return new CWndDivViewHeaderLive(pm_pEnv); }

// Clears the caller's pointer before deleting. The tile must come from new and must not be used
// after the call.
void CCMS_WndView::m_S_DeleteSelf(CCMS_WndView_Base** holder) {
    if (holder)
        *holder = nullptr;
    delete this;
}

// A negative stream asks for the stored choice: for recorder 3, camera 12 that is LowBitrate under
// /root/NVR/N003/C012, or 1 if there is none. The demand is just published here; the next
// m_S_Refresh sees a changed id and switches channels. The zoom ends because its rectangle is
// measured in pixels of the old picture.
int CCMS_WndView::m_S_SetStream(int stream) {
    const CamInfoLock lock = m_F_o_LockCamInfo(stream < 0);
    if (stream < 0) {
        stream = 1;
        if (vm_nNvr >= 0 && vm_nCam >= 0) {
            const std::string path = QString::asprintf("/root/NVR/N%03d/C%03d", vm_nNvr, vm_nCam).toStdString();
            stream = pm_pEnv->m_F_p_GetMemSysXML()->m_F_n_GetValueInt(path, "LowBitrate", 1);
        }
    }
    m_S_SetDemand(stream, CShmRunTick::s_F_n_CalcID(vm_nNvr, vm_nCam, stream));
    m_S_EndZoom();
    return stream;
}

// The caller holds m_mxFrame. The pointers to the channels' data are cleared before the channels
// themselves go.
void CCMS_WndView::m_S_ReleaseChannels() {
    pm_pVideoInfo = nullptr;
    pm_pLastFrame = nullptr;
    vm_nLastPixelBytes = 0;
    if (pm_pDecVideo)
        pm_pDecVideo->m_S_DeleteSelf(&pm_pDecVideo);
    if (pm_pEncVideo)
        pm_pEncVideo->m_S_DeleteSelf(&pm_pEncVideo);
}

// Advances one step per call: the first opens the encoder channel and reports Closed, the next
// opens the decoder channel, and later ones read pictures while the state is Streaming. A channel
// that yields no data is deleted again, for a later refresh to retry.
void CCMS_WndView::m_S_Refresh() {
    const stDef_WndView_Demand demand = m_F_o_GetDemand();
    std::lock_guard lock(m_mxFrame);
    // Resetting the last state as well makes the state picture be drawn for the new camera even
    // when its state equals the old one's.
    if (demand.nDemandID != vm_nCurID) {
        vm_nCurID = demand.nDemandID;
        vm_nLastStat = vs_nStateNone;
        m_S_ReleaseChannels();
    }
    const bool inTable = vm_nCurID >= 0 && vm_nCurID < CShmRunTick::vs_nMaxNum;
    if (inTable && pm_pRunTick)
        pm_pRunTick->m_F_b_StampDemand(demand.nNvr, demand.nCam, demand.nStream);

    int stat = 0;
    CShmDecVideo::st_VideoDecInfo* picture = nullptr;
    if (!inTable) {
        stat = 0;
    } else if (!pm_pEncVideo) {
        pm_pEncVideo = new CShmEncVideo_DUD(demand.nNvr, demand.nCam, demand.nStream, false);
        pm_pVideoInfo = pm_pEncVideo->m_F_p_GetData();
        if (!pm_pVideoInfo)
            pm_pEncVideo->m_S_DeleteSelf(&pm_pEncVideo);
        stat = nsDUD::emVal_Stat_Closed;
    } else {
        stat = pm_pEncVideo->m_F_n_GetConnectStat();
        if (!pm_pDecVideo) {
            pm_pDecVideo = new CShmDecVideo_DUD(demand.nNvr, demand.nCam, demand.nStream, false);
            picture = pm_pDecVideo->m_F_p_GetReadData();
            if (!picture)
                pm_pDecVideo->m_S_DeleteSelf(&pm_pDecVideo);
        } else if (stat == nsDUD::emVal_Stat_Streaming) {
            picture = pm_pDecVideo->m_F_p_GetReadData();
        }
    }

    // Leaving the streaming state forgets the last picture, so m_F_p_GetLastFrame gives null and
    // the zoom code sees no picture. Entering it draws nothing: the state picture stays until the
    // first video picture is ready.
    if (stat != vm_nLastStat) {
        vm_nLastStat = stat;
        if (stat != nsDUD::emVal_Stat_Streaming) {
            vm_nLastFrameTime = 0;
            pm_pLastFrame = nullptr;
            vm_nLastPixelBytes = 0;
            // An unknown state shows no picture rather than a wrong one.
            const QImage* image =
                stat >= 0 && stat < CEnvObj::vs_nStateImages ? pm_pEnv->pm_pImgConnectStat[stat].get() : nullptr;
            m_wndDisplay.m_S_DrawImg(image);
        }
    }
    if (vm_nLastStat == nsDUD::emVal_Stat_Streaming && picture && pm_pDecVideo) {
        // 0 is a picture being rewritten: the next refresh draws it.
        const uint64_t frameTime = pm_pDecVideo->m_F_n_GetFrameTime();
        if (frameTime != 0 && frameTime != vm_nLastFrameTime) {
            RECT zoom;
            {
                // m_mxFrame is already held here, so code holding m_mxZoom must not ask for
                // m_mxFrame, or the two could deadlock. That is why the other methods fetch the
                // picture size before they lock the zoom and reset the frame time after releasing
                // it.
                std::lock_guard zoomLock(m_mxZoom);
                zoom = vm_bZoom ? m_rcZoom : RECT{};
            }
            // Time, size and pixels drawn are one picture's, read whole; a picture rewritten
            // during every try is drawn at a later refresh.
            dud::common::PictureHead shown;
            if (m_wndDisplay.m_S_DrawVideo(pm_pDecVideo->m_F_o_Live(), zoom, &shown) ==
                dud::common::PictureRead::Whole) {
                vm_nLastFrameTime = shown.frameTime;
                pm_pLastFrame = picture;
                vm_nLastPixelBytes = pm_pDecVideo->m_F_n_GetPictureBytes();
                vm_nPicW = shown.header.biWidth;
                vm_nPicH = shown.header.biHeight;
            }
        }
    }
}

// The pointer leads to the decoder channel's data and the lock ends with the return, so it is good
// until a later refresh releases the channel. m_F_b_CopyLastFrame gives a copy instead.
CShmDecVideo::st_VideoDecInfo* CCMS_WndView::m_F_p_GetLastFrame() {
    const stDef_WndView_Demand demand = m_F_o_GetDemand();
    if (demand.nNvr < 0 || demand.nCam < 0)
        return nullptr;
    std::lock_guard lock(m_mxFrame);
    return pm_pLastFrame;
}

bool CCMS_WndView::m_F_b_CopyLastFrame(dud::common::PictureCopy& out) const {
    std::lock_guard lock(m_mxFrame);
    out = {};
    // The decoder may rewrite the record meanwhile: the copy is of one picture, or none.
    return pm_pLastFrame && dud::common::copyPicture(CShmDecVideo::s_F_o_Live(pm_pLastFrame, vm_nLastPixelBytes),
                                                     out) == dud::common::PictureRead::Whole;
}

// ---------------------------------------------------------------------------- mouse and zoom

QSize CCMS_WndView::m_F_o_PictureSize() const {
    // An empty size means that no streamed picture is shown; the wheel, drag and cursor code test
    // for it.
    if (vm_nLastStat != nsDUD::emVal_Stat_Streaming)
        return {};
    std::lock_guard lock(m_mxFrame);
    if (!pm_pLastFrame)
        return {};
    return QSize(vm_nPicW, vm_nPicH);
}

bool CCMS_WndView::m_F_b_IsZoomed() const {
    std::lock_guard lock(m_mxZoom);
    return vm_bZoom;
}

RECT CCMS_WndView::m_F_o_GetZoomRect() const {
    std::lock_guard lock(m_mxZoom);
    return m_rcZoom;
}

void CCMS_WndView::m_S_EndZoom() {
    {
        std::lock_guard lock(m_mxZoom);
        vm_bZoom = false;
        m_rcZoom = RECT{};
        vm_bMouseOver = false;
        m_ptDragStart = m_ptDragPrev = m_ptDragCur = QPoint(-1, -1);
    }
    // A new frame time draws the whole picture again at once.
    std::lock_guard lock(m_mxFrame);
    vm_nLastFrameTime = 0;
}

int CCMS_WndView::m_F_n_CursorId() const {
    const QSize picture = m_F_o_PictureSize();
    std::lock_guard lock(m_mxZoom);
    if (!vm_bZoom || !vm_bMouseOver || picture.isEmpty())
        return 0;
    return m_ptDragStart.x() != -1 ? vs_nCursorDrag : vs_nCursorZoom;
}

void CCMS_WndView::m_S_UpdateCursor() {
    // Built at the first call and not at program start, because a QPixmap needs a running
    // QGuiApplication and the pictures need the resources registered by the constructor.
    static const QCursor zoom = resourceCursor(vs_nCursorZoom);
    static const QCursor drag = resourceCursor(vs_nCursorDrag);
    const int id = m_F_n_CursorId();
    m_wndDisplay.setCursor(id == vs_nCursorZoom ? zoom : id == vs_nCursorDrag ? drag : QCursor(Qt::ArrowCursor));
}

// The first step forward starts from the whole picture, (0, 0, 1920, 1080) for one of that size,
// and then zooms in at the cursor. A step back needs no cursor position; when zoomOut returns
// false the zoom is over.
void CCMS_WndView::OnMouseWheel(bool forward, QPoint cursor) {
    const QSize picture = m_F_o_PictureSize();
    if (picture.isEmpty())
        return;
    const QSize client = m_wndDisplay.size();
    {
        std::lock_guard lock(m_mxZoom);
        if (forward) {
            if (!QRect(QPoint(0, 0), client).contains(cursor))
                return;
            if (!vm_bZoom) {
                m_rcZoom = RECT{0, 0, picture.width(), picture.height()};
                vm_bZoom = true;
                vm_bMouseOver = true;
            }
            dud::common::zoomIn(m_rcZoom, zoomFrame(picture, client), cursor.x(), cursor.y());
        } else if (vm_bZoom) {
            if (!dud::common::zoomOut(m_rcZoom, zoomFrame(picture, client))) {
                vm_bZoom = false;
                m_rcZoom = RECT{};
                vm_bMouseOver = false;
            }
        }
    }
    {
        std::lock_guard lock(m_mxFrame);
        vm_nLastFrameTime = 0;   // the next refresh draws the new part at once
    }
    m_S_UpdateCursor();
}

void CCMS_WndView::wheelEvent(QWheelEvent* event) {
    // The event comes in the tile's coordinates, but the zoom works in those of the display inside
    // it.
    const QPoint cursor = m_wndDisplay.mapFrom(this, event->position().toPoint());
    if (event->angleDelta().y() != 0)
        OnMouseWheel(event->angleDelta().y() > 0, cursor);
    event->accept();
}

void CCMS_WndView::OnLButtonDown(Qt::KeyboardModifiers flags, QPoint point) {
    if (m_F_b_IsZoomed() && !m_F_o_PictureSize().isEmpty()) {
        {
            std::lock_guard lock(m_mxZoom);
            // The drag is measured in screen positions. m_rcDragStart keeps the rectangle as it
            // was at the press, for OnTimer to shift.
            m_ptDragStart = m_ptDragPrev = m_ptDragCur = QCursor::pos();
            m_rcDragStart = m_rcZoom;
        }
        m_tmDrag.start();
        // The grab keeps move and release events coming when the cursor leaves the display.
        m_wndDisplay.grabMouse();
        m_S_UpdateCursor();
    }
    CCMS_WndView_Base::OnLButtonDown(flags, point);
}

void CCMS_WndView::OnLButtonUp(Qt::KeyboardModifiers, QPoint) {
    m_tmDrag.stop();
    {
        std::lock_guard lock(m_mxZoom);
        m_ptDragStart = m_ptDragPrev = m_ptDragCur = QPoint(-1, -1);
    }
    m_wndDisplay.releaseMouse();
    m_S_UpdateCursor();
}

void CCMS_WndView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(event->modifiers(), event->position().toPoint());
    event->accept();
}

// Applies the drag at timer ticks, while OnMouseMove just notes the position. The shift is taken
// from the start of the drag: from (500, 300) to (520, 290) it is (20, -10), applied to
// m_rcDragStart, so rounding in single steps does not add up. When the drag is over, the early
// return leaves the timer stopped.
void CCMS_WndView::OnTimer(int id) {
    if (id != vs_nTimerDrag)
        return;
    const QSize picture = m_F_o_PictureSize();
    bool moved = false;
    {
        std::lock_guard lock(m_mxZoom);
        if (m_ptDragStart.x() == -1)
            return;
        if (m_ptDragCur != m_ptDragPrev && !picture.isEmpty()) {
            const QPoint by = m_ptDragCur - m_ptDragStart;
            m_rcZoom = dud::common::dragged(m_rcDragStart, by.x(), by.y(), zoomFrame(picture, m_wndDisplay.size()));
            m_ptDragPrev = m_ptDragCur;
            moved = true;
        }
    }
    if (moved) {
        std::lock_guard lock(m_mxFrame);
        vm_nLastFrameTime = 0;
    }
    m_tmDrag.start();
}

void CCMS_WndView::OnMouseMove(Qt::KeyboardModifiers flags, QPoint point) {
    {
        std::lock_guard lock(m_mxZoom);
        vm_bMouseOver = true;
        if (m_ptDragStart.x() != -1)
            m_ptDragCur = QCursor::pos();
    }
    m_S_UpdateCursor();
    CCMS_WndView_Base::OnMouseMove(flags, point);
}

void CCMS_WndView::OnMouseLeave() {
    {
        std::lock_guard lock(m_mxZoom);
        vm_bMouseOver = false;
    }
    m_S_UpdateCursor();
    CCMS_WndView_Base::OnMouseLeave();
}

void CCMS_WndView::OnLButtonDblClk(Qt::KeyboardModifiers flags, QPoint point) {
    {
        std::lock_guard lock(m_mxZoom);
        vm_bZoom = false;
        vm_bMouseOver = false;
    }
    m_S_UpdateCursor();
    CCMS_WndView_Base::OnLButtonDblClk(flags, point);
}

void CCMS_WndView::OnMouseActivate() {
    stDef_WndView_CamInfo info;
    m_S_GetCamInfo(info);
    // The cast gives null for another kind of manager, and then just the base handling runs. A
    // tile with neither recorder nor camera sets the focus camera to (-1, -1).
    if (auto* live = qobject_cast<CWndDivManager_Live*>(pm_pManager)) {
        if (info.nNvr < 0 && info.nCam < 0)
            live->m_S_SetFocusCamera(-1, -1);
        else
            live->m_S_SetFocusCamera(info.nNvr, info.nCam);
    }
    CCMS_WndView_Base::OnMouseActivate();
}
