#include <consoleshared/CWndDivCtrl_Base.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CWndDivManagerBase.h>

#include <common/CSFunc.h>
#include <common/GridGeometry.h>
#include <platform/CancelToken.h>

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>


namespace {

// The square grid each layout is cut from (layouts 2 and 5 join cells of it).
constexpr int kGridSide[CWndDivCtrl_Base::vs_nLayouts] = {1, 2, 3, 3, 4, 8, 8};

QRect toQRect(const RECT& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

bool sameCamera(const stDef_WndView_CamInfo& a, const stDef_WndView_CamInfo& b) {
    return a.nNvr == b.nNvr && a.nCam == b.nCam;
}

} // namespace

CWndDivCtrl_Base::CWndDivCtrl_Base(CWndDivManagerBase* manager)
    : pm_pManager(manager), pm_pEnv(&CAppEnv::s_objEnv) {
    pm_pShmSys = pm_pEnv->m_F_p_GetShmSystem(false);
    for (int layout = 0; layout < vs_nLayouts; ++layout)
        m_vCells[size_t(layout)].resize(size_t(CPreDef::s_nDivWndCountArray[layout]));
    setAttribute(Qt::WA_ShowWithoutActivating);
}

CWndDivCtrl_Base::~CWndDivCtrl_Base() {
    m_S_StopWorker();
    m_S_DeleteViews();
}

int CWndDivCtrl_Base::s_F_n_ViewCountOf(int layout) {
    return layout >= 0 && layout <= vs_nMaxLayout ? CPreDef::s_nDivWndCountArray[layout] : 0;
}

nsDUD::stDef_SYS_INFO* CWndDivCtrl_Base::m_F_p_GetShmSys() {
    if (!pm_pShmSys)
        pm_pShmSys = pm_pEnv->m_F_p_GetShmSystem(false);
    return pm_pShmSys;
}

int CWndDivCtrl_Base::m_F_n_Init(stDivCtrlInit& init) {
    const int count = s_F_n_ViewCountOf(init.nLayout);
    if (!init.pParent || count == 0) {
        CSFunc::s_S_Debug("CWndDivCtrl_Base::m_F_n_Init: no parent or layout %d, no window", init.nLayout);
        return 0;
    }
    if (!vm_bHasWindow) {
        setParent(init.pParent, Qt::Widget);
        setWindowTitle(QStringLiteral("WndCtrl"));
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        setAutoFillBackground(true);
        setGeometry(QRect());
        show();
        vm_bFullScreen = false;
        vm_bHasWindow = true;
    }
    pm_pParent = init.pParent;

    // The worker walks the tile table: it stops before the tiles are rebuilt.
    m_S_StopWorker();
    m_S_DeleteViews();
    vm_nViewCount = count;
    m_S_CreateWndView(count);
    for (int i = 0; i < count; ++i) {
        if (pm_pWndView[i]) {
            stDef_WndView_InitInfo info{pm_pManager, this, i};
            pm_pWndView[i]->m_F_n_Init(info);
        }
    }
    m_objWorker.m_F_n_CreaetThread(&CWndDivCtrl_Base::s_F_n_ThreadRun, this);
    return 1;
}

void CWndDivCtrl_Base::m_S_StopWorker() {
    // No time limit: a step still running would use tiles about to be deleted. A step never
    // blocks (it reads shared memory and hands pictures over), so this returns within one step.
    m_objWorker.m_F_n_CloseThread(-1);
}

void CWndDivCtrl_Base::m_S_DeleteViews() {
    for (CCMS_WndView_Base*& view : pm_pWndView) {
        if (view)
            view->m_S_DeleteSelf(&view);
        view = nullptr;
    }
    vm_nViewCount = 0;
}

uint32_t CWndDivCtrl_Base::s_F_n_ThreadRun(void* division) {
    thread_local bool named = false;
    if (!named) {
        dud::platform::setThreadName("DivCtrlWorker");
        named = true;
    }
    static_cast<CWndDivCtrl_Base*>(division)->m_S_ThreadRun();
    return vs_nRefreshMs;
}

CCMS_WndView_Base* CWndDivCtrl_Base::m_F_p_GetViewCH(int index) const {
    if (index < 0 || index >= vm_nViewCount)
        return nullptr;
    return pm_pWndView[index];
}

std::span<const RECT> CWndDivCtrl_Base::m_F_o_GetCellRects(int layout) const {
    if (layout < 0 || layout > vs_nMaxLayout)
        return {};
    return m_vCells[size_t(layout)];
}

void CWndDivCtrl_Base::m_S_SetDisplayModeAndID(int mode, const std::string& id) {
    vm_nDisplayMode = mode;
    vm_sDisplayID = id;
}

void CWndDivCtrl_Base::m_S_GetDisplayModeAndID(int& mode, std::string& id) const {
    mode = vm_nDisplayMode;
    id = vm_sDisplayID;
}

void CWndDivCtrl_Base::m_S_DestroyWindow() {
    vm_bHasWindow = false;
    hide();
}

int CWndDivCtrl_Base::m_F_n_CalculateDivisions() {
    for (int layout = 0; layout < vs_nLayouts; ++layout) {
        const int side = kGridSide[layout];
        dud::common::GridLayout grid{side, side, {}};
        const size_t views = m_vCells[size_t(layout)].size();
        for (size_t i = 0; i < views; ++i) {
            if (layout == 2)
                grid.spans.push_back({CPreDef::s_nLeftTop6[i], CPreDef::s_nRightBottom6[i]});
            else if (layout == 5)
                grid.spans.push_back({CPreDef::s_nLeftTop[i], CPreDef::s_nRightBottom[i]});
            else
                grid.spans.push_back({int(i), int(i)});
        }
        m_vCells[size_t(layout)] = dud::common::paneRects(grid, width(), height());
    }
    return 1;
}

void CWndDivCtrl_Base::m_S_SetQuad(int layout, const stDef_WndView_CamList* cams) {
    // -1 keeps the layout; anything else outside 0-6 would index past the cell tables.
    if (layout > vs_nMaxLayout || layout < -1)
        return;
    if (layout != -1 && layout != vm_nCurLayout) {
        vm_nPrevLayout = vm_nCurLayout;
        vm_nCurLayout = layout;
    }
    vm_nReportedLayout = vm_nCurLayout;

    for (int i = 0; i < vm_nViewCount; ++i) {
        if (pm_pWndView[i])
            pm_pWndView[i]->hide();
    }
    stDef_WndView_CamInfo focused;
    if (pm_pManager)
        pm_pManager->m_S_GetFocusCamInfo(focused);
    // Only a real camera is followed: an empty focused cell would otherwise pull the focus onto
    // every empty cell in turn, ending on the last.
    const bool follow = focused.nNvr >= 0 && focused.nCam >= 0;

    const int shown = s_F_n_ViewCountOf(vm_nCurLayout);
    const std::vector<RECT>& cells = m_vCells[size_t(vm_nCurLayout)];
    const stDef_WndView_CamInfo none;
    stDef_WndView_CamInfo taken;   // the camera last taken from the list
    size_t next = 0;
    for (int i = 0; i < vm_nViewCount; ++i) {
        CCMS_WndView_Base* view = pm_pWndView[i];
        if (!view)
            continue;
        if (i >= shown) {
            view->m_S_SetCamInfo(none);
            continue;
        }
        if (cams) {
            taken = next < cams->size() ? (*cams)[next++] : none;
            view->m_S_SetCamInfo(taken);
            if (follow && sameCamera(taken, focused) && pm_pManager)
                pm_pManager->m_F_p_SetFocusViewCH(view);
        }
        view->setGeometry(toQRect(cells[size_t(i)]));
        view->show();
    }
}

void CWndDivCtrl_Base::m_S_OnChangeDivision(unsigned layout) {
    if (layout > unsigned(vs_nMaxLayout))
        return;
    m_S_SetQuad(int(layout), nullptr);
}

void CWndDivCtrl_Base::m_S_FullScreen(bool full) {
    if (full) {
        RECT monitor{};
        CSFunc::s_S_GetWndPlacedScreenRect(window(), monitor);
        QWidget* parent = parentWidget();
        // A frameless top-level window of its own, shown without taking the activation.
        setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        if (QScreen* screen = QGuiApplication::screenAt(toQRect(monitor).center()))
            setScreen(screen);
        setGeometry(toQRect(monitor));
        show();
        if (parent)
            parent->hide();
        vm_bFullScreen = true;
    } else {
        QWidget* parent = pm_pParent.data();
        if (parent && parentWidget() != parent)
            setParent(parent, Qt::Widget);
        if (parent) {
            setGeometry(parent->rect());
            parent->show();
        }
        show();
        vm_bFullScreen = false;
    }
    setFocus(Qt::OtherFocusReason);
    m_F_n_CalculateDivisions();
    // Only the cells are placed again: the layout the user chose stays.
    CWndDivCtrl_Base::m_S_SetQuad(-1, nullptr);
}
