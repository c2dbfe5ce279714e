#include "CWndDivContainerBase.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CWndDivCtrl_Base.h>

#include <QCloseEvent>
#include <QResizeEvent>

CWndDivContainerBase::CWndDivContainerBase(QWidget* owner)
    : QWidget(owner, Qt::Window), pm_pEnv(&CAppEnv::s_objEnv) {
    // Closing only hides it: the manager keeps it for the next show.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A screen container never keeps the application running by itself.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void CWndDivContainerBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_S_FitDivision();
}

void CWndDivContainerBase::m_S_FitDivision() {
    if (CWndDivCtrl_Base* division = pm_pDivCtrl.data(); division && division->m_F_b_HasWindow()) {
        division->m_S_FullScreen(false);
        // Places the cells again in the layout the division has.
        division->CWndDivCtrl_Base::m_S_SetQuad(-1, nullptr);
    }
}

void CWndDivContainerBase::closeEvent(QCloseEvent* event) {
    if (CWndDivCtrl_Base* division = pm_pDivCtrl.data(); division && division->m_F_b_HasWindow()) {
        division->m_S_ResetFocusCam();
        // The division's window goes with the container's, as a child window does.
        division->m_S_DestroyWindow();
    }
    vm_bHasWindow = false;
    event->accept();
}
