#include <consoleshared/CWndDivManagerBase.h>

#include <consoleshared/CCMS_WndView_Base.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include "CWndDivContainerBase.h"

#include <QGuiApplication>
#include <QScreen>

CWndDivManagerBase::CWndDivManagerBase(QWidget* parent)
    : pm_pEnv(&CAppEnv::s_objEnv), pm_pParent(parent) {
    pm_pShmSys = pm_pEnv->m_F_p_GetShmSystem(false);
}

CWndDivManagerBase::~CWndDivManagerBase() {
    if (pm_pMainDiv)
        pm_pMainDiv->m_S_DeleteSelf(&pm_pMainDiv);
    for (CWndDivCtrl_Base*& division : pm_pScreenDiv) {
        if (division)
            division->m_S_DeleteSelf(&division);
    }
    for (CWndDivContainerBase*& container : pm_pContainer) {
        delete container;
        container = nullptr;
    }
}

nsDUD::stDef_SYS_INFO* CWndDivManagerBase::m_F_p_GetShmSys() {
    if (!pm_pShmSys)
        pm_pShmSys = pm_pEnv->m_F_p_GetShmSystem(false);
    return pm_pShmSys;
}

void CWndDivManagerBase::m_S_Init(stDivCtrlInit& init) {
    if (!vm_bCreated) {
        // A hidden child of the console's view: the owner of the screen containers.
        pm_pParent = init.pParent;
        setParent(init.pParent, Qt::Widget);
        setWindowTitle(QStringLiteral("CWndDivManagerBase"));
        setGeometry(QRect());
        hide();
        vm_bCreated = true;
    }
    if (!pm_pMainDiv)
        pm_pMainDiv = m_F_p_CreateDivCtrl();
    if (!pm_pMainDiv)
        return;
    pm_pMainDiv->m_F_n_Init(init);
    // The pointer only: the focus mark is drawn once a tile is clicked.
    pm_pFocusView = pm_pMainDiv->m_F_p_GetViewCH(0);
    pm_pMainDiv->m_S_SetMainWndCtrlFlag(true);
}

CWndDivCtrl_Base* CWndDivManagerBase::m_F_p_GetScreenDivCtrl(int screen) const {
    return screen >= 0 && screen < vs_nMaxScreen ? pm_pScreenDiv[screen] : nullptr;
}

QWidget* CWndDivManagerBase::m_F_p_GetDivContainer(int screen) const {
    return screen >= 0 && screen < vs_nMaxScreen ? pm_pContainer[screen] : nullptr;
}

CWndDivCtrl_Base* CWndDivManagerBase::m_F_p_DivisionAt(int index) const {
    if (index == vs_nMainDiv)
        return pm_pMainDiv;
    if (index < 0 || index >= vs_nMaxScreen)
        return nullptr;
    CWndDivCtrl_Base* division = pm_pScreenDiv[index];
    const CWndDivContainerBase* container = pm_pContainer[index];
    // A screen division takes requests while its container is shown.
    if (!division || !container || !container->m_F_b_HasWindow() || !division->m_F_b_HasWindow())
        return nullptr;
    return division;
}

void CWndDivManagerBase::m_S_Move(int division, const RECT& rect) {
    if (CWndDivCtrl_Base* target = m_F_p_DivisionAt(division)) {
        target->setGeometry(QRect(rect.left, rect.top, rect.width(), rect.height()));
        target->update();
    }
}

void CWndDivManagerBase::m_S_FullScreen(int division, bool full) {
    if (CWndDivCtrl_Base* target = m_F_p_DivisionAt(division))
        target->m_S_FullScreen(full);
}

void CWndDivManagerBase::m_S_SetQuad(int division, int layout, const stDef_WndView_CamList* cams) {
    if (CWndDivCtrl_Base* target = m_F_p_DivisionAt(division))
        target->m_S_SetQuad(layout, cams);
}

void CWndDivManagerBase::m_S_SetDisplayModeAndID(int division, int mode, const std::string& id) {
    if (CWndDivCtrl_Base* target = m_F_p_DivisionAt(division))
        target->m_S_SetDisplayModeAndID(mode, id);
}

void CWndDivManagerBase::m_S_GetDisplayModeAndID(int division, int& mode, std::string& id) const {
    if (const CWndDivCtrl_Base* target = m_F_p_DivisionAt(division))
        target->m_S_GetDisplayModeAndID(mode, id);
}

void CWndDivManagerBase::m_S_GetFocusCamInfo(stDef_WndView_CamInfo& info) {
    if (const CCMS_WndView_Base* view = pm_pFocusView.data()) {
        view->m_S_GetCamInfo(info);
        return;
    }
    info = stDef_WndView_CamInfo{};
}

void CWndDivManagerBase::m_S_OnClientWndLB_Down(CCMS_WndView_Base* view) {
    if (view)
        m_F_p_SetFocusViewCH(view);
}

CCMS_WndView_Base* CWndDivManagerBase::m_F_p_GetFocusViewCH() const {
    return pm_pFocusView.data();
}

void CWndDivManagerBase::m_F_p_SetFocusViewCH(CCMS_WndView_Base* view) {
    // The start's focus tile has no mark yet: its first click must still draw one.
    if (view == pm_pFocusView.data() && view && view->m_F_n_GetFocusStat())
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

QString CWndDivManagerBase::m_F_s_ContainerTitle(int number) {
    std::string text;
    pm_pEnv->m_F_n_LoadString("OtherScreen", text, "Screen");
    return QString::asprintf("%s %d", text.c_str(), number);
}

int CWndDivManagerBase::m_F_n_ShowDivOnScreen(stShowDivOnScreen& request) {
    const int s = request.nScreen;
    if (s < 0 || s >= vs_nMaxScreen)
        return 0;
    if (!pm_pContainer[s])
        pm_pContainer[s] = new CWndDivContainerBase(this);
    if (!pm_pScreenDiv[s])
        pm_pScreenDiv[s] = m_F_p_CreateDivCtrl();
    CWndDivContainerBase* container = pm_pContainer[s];
    CWndDivCtrl_Base* division = pm_pScreenDiv[s];
    if (!division)
        return 0;
    if (!container->m_F_b_HasWindow()) {
        container->m_S_SetScreenNumber(s + 1);
        container->setWindowTitle(m_F_s_ContainerTitle(s + 1));
        container->setGeometry(QRect());
        container->show();
        container->m_S_SetHasWindow(true);
    }
    container->m_S_SetDivCtrl(division);

    // No tile of the division being rebuilt may hold the focus meanwhile.
    if (pm_pMainDiv)
        m_F_p_SetFocusViewCH(pm_pMainDiv->m_F_p_GetViewCH(0));
    stDivCtrlInit init{container, 6};
    division->m_F_n_Init(init);
    m_F_p_SetFocusViewCH(division->m_F_p_GetViewCH(0));

    RECT monitor{};
    if (const nsDUD::stDef_SYS_INFO* sys = m_F_p_GetShmSys())
        monitor = sys->stMonitor[s].get();
    // Nothing stored for this monitor: the system's own rectangle of it, when there is one.
    const QList<QScreen*> screens = QGuiApplication::screens();
    if ((monitor.width() <= 0 || monitor.height() <= 0) && s < screens.size()) {
        const QRect g = screens[s]->geometry();
        monitor = RECT{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    }
    const QRect place(monitor.left, monitor.top, monitor.width(), monitor.height());
    if (QScreen* screen = QGuiApplication::screenAt(place.center()))
        container->setScreen(screen);
    // The whole window, frame included, covers the monitor.
    container->setGeometry(place);
    const QRect frame = container->frameGeometry();
    const QRect client = container->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    if (!margins.isNull())
        container->setGeometry(place.marginsRemoved(margins));
    // The rebuilt tiles need their cells even when the container kept its size (no resize).
    container->m_S_FitDivision();
    container->update();
    division->m_S_SetMainWndCtrlFlag(false);
    return 1;
}

void CWndDivManagerBase::m_S_ChangeLanguage() {
    for (CWndDivContainerBase* container : pm_pContainer) {
        if (container && container->m_F_b_HasWindow())
            container->setWindowTitle(m_F_s_ContainerTitle(container->m_F_n_GetScreenNumber()));
    }
}

void CWndDivManagerBase::m_S_CloseWnd() {
    for (CWndDivContainerBase* container : pm_pContainer) {
        if (container && container->m_F_b_HasWindow())
            container->close();
    }
}

void CWndDivManagerBase::m_S_ClearCamera() {
    if (pm_pMainDiv)
        pm_pMainDiv->m_S_ReViewDivision();
    for (int s = 0; s < vs_nMaxScreen; ++s) {
        if (CWndDivCtrl_Base* division = m_F_p_DivisionAt(s))
            division->m_S_ReViewDivision();
    }
}
