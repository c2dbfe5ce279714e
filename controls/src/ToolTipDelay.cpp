/*
 * Shows a control's tool tip after a delay of its own. install finds or creates the control's
 * filter; the filter notes the mouse position and starts or stops the timer, and show uses that
 * position once the time is up.
 */
#include "ToolTipDelay.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

namespace dud::controls::internal {

void ToolTipDelay::install(QWidget* control, int delayMs) {
    if (!control)
        return;
    // The children are searched first, because a second filter would run a second timer.
    for (QObject* child : control->children()) {
        if (auto* existing = dynamic_cast<ToolTipDelay*>(child)) {
            existing->m_timer.setInterval(delayMs);
            return;
        }
    }
    new ToolTipDelay(control, delayMs);
}

ToolTipDelay::ToolTipDelay(QWidget* control, int delayMs) : QObject(control), m_pControl(control), m_timer(this) {
    m_timer.setObjectName(QStringLiteral("ToolTipDelay"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &ToolTipDelay::show);
    control->installEventFilter(this);
}

bool ToolTipDelay::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_pControl)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        // Kept for show, as a time-out carries no mouse position.
        m_ptGlobal = static_cast<QEnterEvent*>(event)->globalPosition().toPoint();
        m_timer.start();
        break;
    case QEvent::MouseMove:
        m_ptGlobal = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // The delay counts from where the mouse rests; a tip already shown stays.
        if (!QToolTip::isVisible())
            m_timer.start();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        m_timer.stop();
        if (QToolTip::isVisible())
            QToolTip::hideText();
        break;
    case QEvent::ToolTip:
        return true;   // shown by the timer, after this control's own delay
    default:
        break;
    }
    return false;
}

void ToolTipDelay::show() {
    // The text is read now, so a change made during the wait is shown; a hidden control or an
    // empty text shows nothing.
    if (m_pControl && m_pControl->isVisible() && !m_pControl->toolTip().isEmpty())
        QToolTip::showText(m_ptGlobal, m_pControl->toolTip(), m_pControl);
}

} // namespace dud::controls::internal
