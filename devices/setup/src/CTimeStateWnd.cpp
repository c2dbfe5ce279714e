/*
 * Draws a segment and turns mouse input on it into signals, without changing times itself: the bar
 * answers by fitting the period and placing the window. Hovering picks the zone that a later drag
 * will act on, a press stores the screen position, moves report the drag, and the release ends it.
 * The selection band, index -1, is the exception: its presses, drags and releases are passed to
 * the bar underneath.
 */
#include "CTimeStateWnd.h"

#include "CTimeStateBar.h"
#include "TimeBarRules.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

using namespace dud::devices::internal;

QPointer<CTimeStateWnd> CTimeStateWnd::s_pFocusWnd;

CTimeStateWnd::CTimeStateWnd(QWidget* parent) : QWidget(parent) {
    // Moves without a button are needed, because the drag zone is chosen while hovering.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CTimeStateWnd::~CTimeStateWnd() {
    // s_stSelect holds a plain pointer, which would otherwise dangle once the band is gone.
    if (CTimeStateBar::s_stSelect.pStateWnd == this)
        CTimeStateBar::s_stSelect.pStateWnd = nullptr;
}

bool CTimeStateWnd::Create(const QRect& rect, QWidget* pParent) {
    if (!pParent)
        return false;
    setParent(pParent);
    setGeometry(rect);
    setObjectName(QStringLiteral("65535"));
    show();
    return true;
}

void CTimeStateWnd::s_S_SetFocusWnd(CTimeStateWnd* pWnd) {
    const QPointer<CTimeStateWnd> previous = s_pFocusWnd;
    s_pFocusWnd = pWnd;
    if (previous)
        previous->update();
    if (pWnd)
        pWnd->update();
}

void CTimeStateWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width(), h = height();
    const QColor fill = colorFromColorRef(m_clrState);
    painter.fillRect(rect(), fill);
    if (w >= kFrameMinWidthPx) {
        painter.fillRect(0, 0, w - 1, 1, Qt::white);
        painter.fillRect(0, 0, 1, h - 1, Qt::white);
        painter.fillRect(w - 1, 0, 1, h, Qt::black);
        painter.fillRect(0, h - 1, w, 1, Qt::black);
    }
    if (s_pFocusWnd == this && w > 4 && h > 4) {
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        painter.setBrush(fill);
        // At width 20 this covers pixels 2 to 17, leaving two clear on either side: drawRect
        // paints one pixel more than the rectangle's width.
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

void CTimeStateWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The press activates the bar below first, which ends any drag-select.
    if (auto* bar = qobject_cast<CTimeStateBar*>(parentWidget()))
        CTimeStateBar::s_S_ResetSelection(bar);
    m_S_Press(event);
}

void CTimeStateWnd::m_S_Press(QMouseEvent* event) {
    setCursor(Qt::ClosedHandCursor);
    if (m_nIndex == -1) {
        // Held until the release, since Qt goes on sending the drag to the window that took the
        // press.
        m_bPassing = true;
        m_S_PassToBar(event);
        return;
    }
    // Screen position, because the window itself moves under the pointer during a drag.
    m_nPressX = int(event->globalPosition().x());
    s_S_SetFocusWnd(this);
    emit pressed(m_nIndex);
}

void CTimeStateWnd::mouseMoveEvent(QMouseEvent* event) {
    if (m_bPassing) {
        m_S_PassToBar(event);
        return;
    }
    if (m_nPressX == -1 || m_nIndex == -1) {
        m_bTracking = true;
        const int x = event->position().toPoint().x();
        // The end is tested first, so on a segment too narrow for two separate edge zones a point
        // in both counts as the end.
        if (x > width() - kEdgeZonePx) {
            m_nHitZone = kZoneEnd;
            setCursor(Qt::SplitHCursor);
        } else if (x < kEdgeZonePx) {
            m_nHitZone = kZoneStart;
            setCursor(Qt::SplitHCursor);
        } else {
            m_nHitZone = kZoneMove;
            setCursor(Qt::OpenHandCursor);
        }
        return;
    }
    const int screenX = int(event->globalPosition().x());
    if (std::abs(screenX - m_nPressX) <= kDragThresholdPx)
        return;
    switch (m_nHitZone) {
    case kZoneEnd:
        setCursor(Qt::SizeHorCursor);
        emit endDragged(m_nIndex, screenX);
        break;
    case kZoneStart:
        setCursor(Qt::SizeHorCursor);
        emit startDragged(m_nIndex, screenX);
        break;
    default: {
        const int dx = screenX - m_nPressX;
        // The next step counts from here: a reported move from 500 to 540 sends 40, and the
        // following one is measured from 540. The edge zones keep the press position and send the
        // absolute position instead.
        m_nPressX = screenX;
        emit moveRequested(m_nIndex, dx);
        break;
    }
    }
}

void CTimeStateWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (m_bPassing) {
        m_bPassing = false;
        m_S_PassToBar(event);
        return;
    }
    m_S_Release();
}

void CTimeStateWnd::m_S_Release() { m_nPressX = -1; }

void CTimeStateWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The second press of the double-click has already been handled as a press.
    if (!m_bPassing)
        m_S_Release();
    // Queued, so a receiver runs after the mouse handling has returned; the call is dropped if
    // this window is destroyed first.
    QMetaObject::invokeMethod(this, [this] { emit settingRequested(); }, Qt::QueuedConnection);
}

void CTimeStateWnd::leaveEvent(QEvent*) {
    m_bTracking = false;
    setCursor(Qt::ArrowCursor);
}

void CTimeStateWnd::m_S_PassToBar(QMouseEvent* event) {
    auto* bar = qobject_cast<CTimeStateBar*>(parentWidget());
    if (!bar)
        return;
    // From the screen: the band may have been moved off the point by the press itself.
    QMouseEvent passed(event->type(), bar->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->button(),
                       event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(bar, &passed);
}
