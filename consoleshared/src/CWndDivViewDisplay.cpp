#include <consoleshared/CWndDivViewDisplay.h>

#include <consoleshared/CCMS_WndView_Base.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/CWndDivCtrl_Base.h>

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <platform/HandOver.h>
#include <platform/YuvKernels.h>

#include <algorithm>

#include <cstring>

namespace {

// Decoded pictures never exceed this side; larger headers are damaged.
constexpr int32_t kMaxSide = 8192;

// Bytes of the YV12 picture the header describes, or -1 when it is not a drawable one.
int64_t yv12Bytes(const BITMAPINFOHEADER& h) {
    if (h.biCompression != CShmDecVideo::vs_nFourccYV12 || h.biWidth <= 0 || h.biHeight <= 0 ||
        h.biWidth > kMaxSide || h.biHeight > kMaxSide || h.biWidth % 2 || h.biHeight % 2) {
        return -1;
    }
    return int64_t(h.biWidth) * h.biHeight * 3 / 2;
}

} // namespace

CWndDivViewDisplay::CWndDivViewDisplay() {
    // The renderer paints the background itself, and only when the picture's place changes.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

CWndDivViewDisplay::~CWndDivViewDisplay() = default;

bool CWndDivViewDisplay::m_F_n_Init(CCMS_WndView_Base* view) {
    pm_pView = view;
    pm_pImage = nullptr;
    pm_pEnv = &CAppEnv::s_objEnv;
    setParent(view);
    setGeometry(QRect());
    show();
    return true;
}

void CWndDivViewDisplay::m_S_DrawImg(const QImage* image) {
    stDef_Handover handover;
    handover.still = true;
    handover.image = image;
    m_S_Hand(std::move(handover));
}

dud::common::PictureRead CWndDivViewDisplay::m_S_DrawVideo(const dud::common::LivePicture& picture, const RECT& src,
                                                        dud::common::PictureHead* shown) {
    if (shown)
        *shown = {};
    if (!picture) {
        m_S_DrawImg(nullptr);
        return dud::common::PictureRead::NoPicture;
    }
    std::shared_ptr<stDef_Frame> frame;
    {
        std::lock_guard lock(m_mxHandover);
        frame = std::move(m_pSpare);
    }
    if (!frame)
        frame = std::make_shared<stDef_Frame>();
    // Only what the tile keeps is copied, straight from the live picture: the rectangle scaled by
    // the nearest pixel to the tile's size, never beyond the rectangle's own (a small zoom
    // rectangle is kept whole).
    const uint32_t tile = vm_nTileSize.load(std::memory_order_relaxed);
    const int32_t tileWidth = int32_t((tile >> 16) + 1) & ~1, tileHeight = int32_t((tile & 0xFFFF) + 1) & ~1;
    bool drawn = false;
    dud::common::PictureHead head;
    const dud::common::PictureRead read =
        dud::common::readPicture(picture, head, [&](const dud::common::PictureHead& h, const uint8_t* block) {
            drawn = false;
            if (yv12Bytes(h.header) < 0)
                return;
            const BITMAPINFOHEADER& header = h.header;
            const RECT want = (src.right <= src.left || src.bottom <= src.top)
                                  ? RECT{0, 0, header.biWidth, header.biHeight}
                                  : src;
            const dud::platform::Yuv420Rect part = dud::platform::yv12Rect(
                block, header.biWidth, header.biHeight, want.left, want.top, want.width(), want.height());
            if (part.width == 0)
                return;
            int32_t width = part.width, height = part.height;
            if (tileWidth >= 2 && tileHeight >= 2) {
                width = std::min(width, tileWidth);
                height = std::min(height, tileHeight);
            }
            frame->header = header;
            frame->header.biWidth = width;
            frame->header.biHeight = height;
            frame->header.biSizeImage = uint32_t(width) * uint32_t(height) * 3 / 2;
            frame->src = RECT{0, 0, width, height};
            frame->pixels.resize(frame->header.biSizeImage);
            drawn = dud::platform::yuv420ToYv12Nearest(part, frame->pixels.data(), width, height);
        });
    if (shown)
        *shown = head;
    if (read != dud::common::PictureRead::Whole || !drawn)
        return read;
    stDef_Handover handover;
    handover.frame = std::move(frame);
    m_S_Hand(std::move(handover));
    return read;
}

void CWndDivViewDisplay::m_S_Hand(stDef_Handover handover) {
    bool queue = false;
    {
        std::lock_guard lock(m_mxHandover);
        if (m_pPending && m_pPending->frame && !m_pSpare)
            m_pSpare = std::move(m_pPending->frame);   // replaced before it was shown
        m_pPending = std::make_unique<stDef_Handover>(std::move(handover));
        queue = !vm_bQueued;
        vm_bQueued = true;
    }
    if (queue) {
        QPointer<CWndDivViewDisplay> guard(this);
        // Qt hands the call over under a lock the race detector does not see.
        QMetaObject::invokeMethod(this, dud::platform::HandedCall([guard] {
                                      if (guard)
                                          guard->m_S_TakeHandover();
                                  }),
                                  Qt::QueuedConnection);
    }
}

void CWndDivViewDisplay::m_S_TakeHandover() {
    std::unique_ptr<stDef_Handover> handover;
    {
        std::lock_guard lock(m_mxHandover);
        handover = std::move(m_pPending);
        vm_bQueued = false;
        if (handover && m_pFrame && !m_pSpare && m_pFrame.use_count() == 1)
            m_pSpare = std::move(m_pFrame);
    }
    if (!handover)
        return;
    if (handover->still) {
        pm_pImage = handover->image;
        m_pFrame.reset();
        // The still picture covers the whole display; the renderer starts over afterwards.
        m_objRender.m_S_UninitDD7();
    } else {
        pm_pImage = nullptr;
        m_pFrame = std::move(handover->frame);
    }
    update();
}

void CWndDivViewDisplay::paintEvent(QPaintEvent* event) {
    // An expose beyond the picture's place needs the background again.
    const RECT last = m_objRender.m_F_o_GetLastDest();
    if (!QRect(last.left, last.top, last.width(), last.height()).contains(event->rect()))
        m_objRender.m_S_ResetLastDest();
    if (m_pFrame) {
        CRender::stDef_DrawInfo info;
        info.hWnd = this;
        info.nMargin = 0;
        info.pBits = m_pFrame->pixels.data();
        info.pHeader = &m_pFrame->header;
        info.rcSrc = m_pFrame->src;
        info.bReserved = false;
        info.bUseDD7 = true;
        info.rcDest = RECT{};
        info.bFill = true;
        m_objRender.m_F_b_DrawPicture(info);
        return;
    }
    QPainter painter(this);
    if (pm_pImage && !pm_pImage->isNull())
        painter.drawImage(rect(), *pm_pImage);
    else
        painter.fillRect(event->rect(), Qt::black);
}

void CWndDivViewDisplay::resizeEvent(QResizeEvent* event) {
    const QSize size = event->size();
    vm_nTileSize.store(uint32_t(std::clamp(size.width(), 0, 0xFFFF)) << 16 | uint32_t(std::clamp(size.height(), 0, 0xFFFF)),
                       std::memory_order_relaxed);
    QWidget::resizeEvent(event);
}

void CWndDivViewDisplay::mousePressEvent(QMouseEvent* event) {
    if (pm_pView) {
        const QPoint point = event->position().toPoint();
        if (event->button() == Qt::LeftButton) {
            pm_pView->OnMouseActivate();
            pm_pView->OnLButtonDown(event->modifiers(), point);
            setFocus(Qt::MouseFocusReason);
        } else if (event->button() == Qt::RightButton) {
            if (CWndDivCtrl_Base* division = pm_pView->m_F_p_GetDivCtrl())
                division->m_S_OnClientWndRB_Down(pm_pView->m_F_n_GetViewIdx());
        }
    }
    event->accept();   // handled here, not passed to the parent
}

void CWndDivViewDisplay::mouseDoubleClickEvent(QMouseEvent* event) {
    if (pm_pView && event->button() == Qt::LeftButton)
        pm_pView->OnLButtonDblClk(event->modifiers(), event->position().toPoint());
    event->accept();   // handled here, not passed to the parent
}

void CWndDivViewDisplay::mouseMoveEvent(QMouseEvent* event) {
    if (pm_pView) {
        vm_bTracking = true;   // Qt reports the leave without asking
        pm_pView->OnMouseMove(event->modifiers(), event->position().toPoint());
    }
    event->accept();   // handled here, not passed to the parent
}

void CWndDivViewDisplay::leaveEvent(QEvent* event) {
    if (pm_pView) {
        vm_bTracking = false;
        pm_pView->OnMouseLeave();
    }
    QWidget::leaveEvent(event);
}
