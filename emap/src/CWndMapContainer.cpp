/*
 * Shows the picture of one map and answers tooltip requests for the icons lying on it. m_S_LoadMap
 * sets vm_nLoaded and the target rectangle m_rcDraw, resizeEvent resets that rectangle to the
 * whole widget, and paintEvent draws from both. The tooltip text comes from whoever is connected
 * to sigToolTip.
 */
#include <emap/CWndMapContainer.h>

#include <emap/CWndPosition.h>

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

CWndMapContainer::CWndMapContainer(QWidget* parent) : QWidget(parent) {
    // The paint covers every pixel: no background erase before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CWndMapContainer::~CWndMapContainer() = default;

void CWndMapContainer::m_S_LoadMap(const QString& path, int width, int height) {
    // Cleared first, so an empty path or a failed load leaves a plain white area.
    vm_nLoaded = 0;
    if (!path.isEmpty())
        vm_nLoaded = m_objPicture.Load(path, true) ? 1 : 0;
    if (width != 0 && height != 0)
        m_rcDraw = QRect(0, 0, width, height);
    update();
}

bool CWndMapContainer::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    CWndPosition* icon = nullptr;
    // Climbs from the innermost child, as the hit may be a widget inside an icon.
    for (QWidget* w = childAt(help->pos()); w && w != this; w = w->parentWidget()) {
        if ((icon = qobject_cast<CWndPosition*>(w)))
            break;
    }
    QString text;
    if (icon)
        emit sigToolTip(icon, &text);
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this, icon->geometry());
    }
    return true;
}

void CWndMapContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // White wherever the picture does not cover (all of it without a picture).
    if (vm_nLoaded != 1 || m_rcDraw != rect())
        painter.fillRect(rect(), Qt::white);
    if (vm_nLoaded == 1)
        m_objPicture.Show(&painter, m_rcDraw);
}

void CWndMapContainer::resizeEvent(QResizeEvent* event) {
    m_rcDraw = QRect(0, 0, width(), height());
    QWidget::resizeEvent(event);
}
