/*
 * A black widget that passes its resize events to two optional callbacks, the first-size one once
 * and before the other.
 */
#include <console/CCMSView.h>

#include <QPalette>
#include <QResizeEvent>

CCMSView::CCMSView(std::function<void()> onFirstSize, QWidget* parent, std::function<void()> onResize)
    : QWidget(parent), m_fnOnFirstSize(std::move(onFirstSize)), m_fnOnResize(std::move(onResize)) {
    setObjectName("CCMSView");
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
}

void CCMSView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!vm_bSized) {
        // Set before the callback, so a resize it causes cannot run it again.
        vm_bSized = true;
        if (m_fnOnFirstSize)
            m_fnOnFirstSize();
    }
    if (m_fnOnResize)
        m_fnOnResize();
}
