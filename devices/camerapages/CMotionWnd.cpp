/*
 * Turns mouse input on one motion window into moves and resizes of the widget, and draws the
 * window into the host's picture when asked. A press records the starting rectangle and pointer
 * and picks the drag mode by hit test. Mouse moves then resize at once, or only note the pointer
 * for the timer to apply, and the release ends the mode and the timer. The result lives in the
 * widget's geometry, which m_S_GetEdges and m_S_DrawWnd read. Dragging and drawing need the host
 * set by m_F_b_CreateWnd.
 */
#include "CMotionWnd.h"

#include "CSetMotionObj.h"
#include "setup/src/TimeBarRules.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <cstdlib>

using dud::devices::internal::colorFromColorRef;

CMotionWnd::CMotionWnd() {
    // Without tracking, Qt sends move events only while a button is held, and the hover cursors
    // would not appear.
    setMouseTracking(true);
    // The host's picture shows through: nothing of the window's own is painted.
    setAttribute(Qt::WA_NoSystemBackground);
}

CMotionWnd::~CMotionWnd() = default;

// Edges 10 and 30 give a width of 20, but QRect::right() then reads 29; this is why the edges are
// computed as x() + width() elsewhere.
QRect CMotionWnd::s_F_r_FromEdges(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return QRect(left, top, right - left, bottom - top);
}

bool CMotionWnd::m_F_b_CreateWnd(const QRect& rect, CSetMotionObj* host, int32_t index) {
    if (!host)
        return false;
    m_nIndex = index;
    m_pHost = host;
    setParent(host);
    setObjectName(QString::number(index));
    setGeometry(rect);
    // The unique connection keeps a repeated call with the same host from reporting each press
    // twice.
    connect(this, &CMotionWnd::pressed, host, &CSetMotionObj::OnMotionWndPressed, Qt::UniqueConnection);
    // Needed because setParent hides the widget.
    show();
    return true;
}

void CMotionWnd::m_S_GetEdges(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    left = x();
    top = y();
    right = x() + width();
    bottom = y() + height();
}

void CMotionWnd::m_S_DrawWnd(QPainter& picture) const {
    if (!m_pHost || width() <= 0 || height() <= 0)
        return;
    // Selected wins over checked when both are set.
    const uint32_t outer = m_bSelected ? CSetMotionObj::kSelectedColor
                           : m_bChecked ? CSetMotionObj::kCheckedColor
                                        : CSetMotionObj::kPlainColor;
    const bool triggered = m_pHost->m_F_p_GetTriggers()->isSet(m_nIndex);
    // Both colours are composed opaquely first and blended once; two blended fills would let the
    // outer colour tint the inner one.
    QImage own(size(), QImage::Format_RGB32);
    own.fill(colorFromColorRef(outer));
    {
        QPainter inner(&own);
        inner.fillRect(rect().adjusted(kInnerInsetPx, kInnerInsetPx, -kInnerInsetPx, -kInnerInsetPx),
                       colorFromColorRef(triggered ? CSetMotionObj::kTriggeredColor : CSetMotionObj::kQuietColor));
    }
    picture.save();
    picture.setOpacity(CSetMotionObj::kBlendAlpha / 255.0);
    picture.drawImage(geometry().topLeft(), own);
    picture.restore();
}

// The order of the tests settles corners and small windows. At a width of 20, x from 0 to 3 moves
// and 17 to 20 resizes; the right band wins over top and bottom, and the left band wins over them
// all.
int32_t CMotionWnd::m_F_n_HitTest(QPoint client) const {
    const int right = width();
    const int bottom = height();
    const int x = client.x();
    const int y = client.y();
    if (x >= 0 && x <= kEdgeBandPx)
        return kHitMoveArea;
    if (x >= right - kEdgeBandPx && x <= right)
        return kHitRightEdge;
    if (y >= 0 && y <= kEdgeBandPx)
        return kHitMoveArea;
    if (y >= bottom - kEdgeBandPx && y <= bottom)
        return kHitBottomEdge;
    return kHitMoveArea;
}

QRect CMotionWnd::m_F_r_HostOnScreen() const {
    return QRect(m_pHost->mapToGlobal(QPoint(0, 0)), m_pHost->size());
}

void CMotionWnd::m_S_PlaceAt(QPoint screenTopLeft, QSize size) {
    const QRect host = m_F_r_HostOnScreen();
    // A child's geometry is relative to its parent: with the host at (500, 300), screen point
    // (520, 310) becomes (20, 10).
    setGeometry(QRect(screenTopLeft - host.topLeft(), size));
    raise();
    show();
}

void CMotionWnd::paintEvent(QPaintEvent*) {}

void CMotionWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pHost)
        return;
    emit pressed(m_nIndex);
    const QPoint client = event->position().toPoint();
    m_rcDown = QRect(mapToGlobal(QPoint(0, 0)), size());
    m_nDownWidth = width();
    m_nDownHeight = height();
    switch (m_F_n_HitTest(client)) {
    case kHitRightEdge:
    case kHitBottomEdge: {
        const bool right = m_F_n_HitTest(client) == kHitRightEdge;
        m_nResizeEdge = right ? kEdgeRight : kEdgeBottom;
        // A client point is enough here because the top left corner stays put during a resize. A
        // move shifts the widget under the pointer, so it needs screen points.
        m_ptDragStart = client;
        m_nDragMode = kResizing;
        setCursor(right ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        break;
    }
    default:
        m_ptDragStart = event->globalPosition().toPoint();
        m_ptCurrent = m_ptApplied = m_ptDragStart;
        m_nDragMode = kMoving;
        setCursor(Qt::ClosedHandCursor);
        // A second timer would overwrite the id that the release needs to stop the first.
        if (m_nMoveTimer == 0)
            m_nMoveTimer = startTimer(kMoveTimerMs);
        break;
    }
}

void CMotionWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pHost)
        return;
    const QPoint client = event->position().toPoint();
    const QRect host = m_F_r_HostOnScreen();
    const QRect own(mapToGlobal(QPoint(0, 0)), size());
    // Right and bottom as a window rectangle has them: the first pixel outside.
    const int hostRight = host.x() + host.width();
    const int hostBottom = host.y() + host.height();
    if (m_nDragMode == kMoving) {
        m_ptCurrent = event->globalPosition().toPoint();
    } else if (m_nDragMode == kResizing && m_nResizeEdge == kEdgeRight) {
        if (std::abs(client.x() - m_ptDragStart.x()) < kResizeStartPx)
            return;
        // The width is the pointer's client x, held between 1 and the space left in the host. With
        // 20 pixels left, x = 35 gives 20 and x = -5 gives 1.
        const int w = std::max(1, std::min(client.x(), hostRight - own.x()));
        m_S_PlaceAt(own.topLeft(), QSize(w, m_nDownHeight));
    } else if (m_nDragMode == kResizing && m_nResizeEdge == kEdgeBottom) {
        if (std::abs(client.y() - m_ptDragStart.y()) < kResizeStartPx)
            return;
        const int h = std::max(1, std::min(client.y(), hostBottom - own.y()));
        m_S_PlaceAt(own.topLeft(), QSize(m_nDownWidth, h));
    } else {
        switch (m_F_n_HitTest(client)) {
        case kHitRightEdge:
            setCursor(Qt::SizeHorCursor);
            break;
        case kHitBottomEdge:
            setCursor(Qt::SizeVerCursor);
            break;
        default:
            setCursor(Qt::OpenHandCursor);
            break;
        }
    }
    update();
}

void CMotionWnd::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_nMoveTimer || !m_pHost || m_ptCurrent == m_ptApplied)
        return;
    m_ptApplied = m_ptCurrent;
    const QRect host = m_F_r_HostOnScreen();
    // The offset is taken from the press, not from the last position, so clamping at an edge adds
    // no drift. With the host from 500 to 800 and a 40 pixel window pressed at 700, a pointer
    // shift of 90 gives 790, which is then pulled back to 760.
    int left = m_rcDown.x() + (m_ptCurrent.x() - m_ptDragStart.x());
    int top = m_rcDown.y() + (m_ptCurrent.y() - m_ptDragStart.y());
    left = std::max(left, host.x());
    top = std::max(top, host.y());
    if (left + m_nDownWidth > host.x() + host.width())
        left = host.x() + host.width() - m_nDownWidth;
    if (top + m_nDownHeight > host.y() + host.height())
        top = host.y() + host.height() - m_nDownHeight;
    m_S_PlaceAt(QPoint(left, top), QSize(m_nDownWidth, m_nDownHeight));
}

void CMotionWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_ptDragStart = QPoint(-1, -1);
    m_nDragMode = kIdle;
    m_nResizeEdge = kNoEdge;
    setCursor(Qt::ArrowCursor);
    // Only a move starts the timer, so after a resize there is none to stop.
    if (m_nMoveTimer != 0) {
        killTimer(m_nMoveTimer);
        m_nMoveTimer = 0;
    }
}
