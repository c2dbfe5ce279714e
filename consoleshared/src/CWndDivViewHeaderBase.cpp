#include <consoleshared/CWndDivViewHeaderBase.h>

#include <consoleshared/CCMS_WndView_Base.h>

#include <QMouseEvent>
#include <QPainter>

int CWndDivViewHeaderBase::m_F_n_Init(stDef_WndViewHeader_InitInfo& info) {
    pm_pView = info.pView;
    if (vm_bCreated)
        return 1;
    setParent(info.pView);
    setGeometry(QRect());
    show();
    vm_bCreated = true;
    return 1;
}

void CWndDivViewHeaderBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_S_DrawHeader(painter);
}

void CWndDivViewHeaderBase::mousePressEvent(QMouseEvent* event) {
    // A click on the title is a click on the tile.
    if (pm_pView && event->button() == Qt::LeftButton)
        pm_pView->OnLButtonDown(event->modifiers(), event->position().toPoint());
    event->accept();   // handled here, not passed to the parent
}
