#include <consoleshared/CWndDivManagerBase.h>

#include <consoleshared/CCMS_WndView_Base.h>

CWndDivManagerBase::CWndDivManagerBase(QWidget* parent) : QWidget(parent) {}

CWndDivManagerBase::~CWndDivManagerBase() = default;

void CWndDivManagerBase::m_S_OnClientWndLB_Down(CCMS_WndView_Base* view) {
    if (view)
        m_F_p_SetFocusViewCH(view);
}

CCMS_WndView_Base* CWndDivManagerBase::m_F_p_GetFocusViewCH() const {
    return pm_pFocusView.data();
}

void CWndDivManagerBase::m_F_p_SetFocusViewCH(CCMS_WndView_Base* view) {
    if (view == pm_pFocusView.data() && view)
        return;
    // A deleted tile is only forgotten (the pointer guard has cleared it).
    if (CCMS_WndView_Base* old = pm_pFocusView.data()) {
        old->m_S_SetFocusWnd(0);
        old->update();
    }
    pm_pFocusView = view;
    if (view) {
        view->m_S_SetFocusWnd(1);
        view->update();
    }
}
