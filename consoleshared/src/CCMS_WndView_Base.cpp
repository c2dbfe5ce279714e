#include <consoleshared/CCMS_WndView_Base.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CWndDivCtrl_Base.h>
#include <consoleshared/CWndDivManagerBase.h>
#include <consoleshared/CWndDivViewHeaderBase.h>

#include <QMouseEvent>
#include <QPainter>

CCMS_WndView_Base::CCMS_WndView_Base() : pm_pEnv(&CAppEnv::s_objEnv) {
    pm_pShmSys = pm_pEnv->m_F_p_GetShmSystem(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

CCMS_WndView_Base::~CCMS_WndView_Base() {
    delete pm_pHeader;
    pm_pHeader = nullptr;
}

bool CCMS_WndView_Base::m_F_n_Init(stDef_WndView_InitInfo& info) {
    if (!info.pDivCtrl)
        return false;
    setParent(info.pDivCtrl);
    setObjectName(QString::asprintf("View%03d", info.nViewIdx));
    setGeometry(QRect());
    show();
    pm_pManager = info.pManager;
    pm_pDivCtrl = info.pDivCtrl;
    vm_nViewIdx = info.nViewIdx;
    if (!pm_pHeader) {
        pm_pHeader = m_F_p_CreateHeader();
        if (pm_pHeader) {
            stDef_WndViewHeader_InitInfo headerInfo{this};
            pm_pHeader->m_F_n_Init(headerInfo);
        }
        m_wndDisplay.m_F_n_Init(this);
    }
    return true;
}

void CCMS_WndView_Base::m_S_GetCamInfo(stDef_WndView_CamInfo& info) const {
    std::lock_guard lock(m_mxCamInfo);
    info.nNvr = vm_nNvr;
    info.nCam = vm_nCam;
    info.sName = vm_sCamName;
}

stDef_WndView_Demand CCMS_WndView_Base::m_F_o_GetDemand() const {
    std::lock_guard lock(m_mxCamInfo);
    return stDef_WndView_Demand{vm_nNvr, vm_nCam, vm_nStream, vm_nDemandID};
}

void CCMS_WndView_Base::m_S_SetDemand(int stream, int demandID) {
    std::lock_guard lock(m_mxCamInfo);
    vm_nStream = stream;
    vm_nDemandID = demandID;
}

CCMS_WndView_Base::CamInfoLock CCMS_WndView_Base::m_F_o_LockCamInfo(bool withConfig) const {
    CamInfoLock lock;
    if (withConfig)
        lock.config = pm_pEnv->m_F_o_LockSysXml();
    lock.camInfo = std::unique_lock(m_mxCamInfo);
    return lock;
}

void CCMS_WndView_Base::m_S_SetCamInfo(stDef_WndView_CamInfo info) {
    // m_S_SetStream(-1) reads the configuration.
    const CamInfoLock lock = m_F_o_LockCamInfo(true);
    if (info.nNvr < 0 || info.nNvr >= vs_nMaxNvr || info.nCam < 0 || info.nCam >= vs_nMaxCam) {
        vm_nNvr = -1;
        vm_nCam = -1;
        vm_sCamName = QStringLiteral("No Camera");
    } else {
        vm_nNvr = info.nNvr;
        vm_nCam = info.nCam;
        vm_sCamName = info.sName;
    }
    m_S_SetStream(-1);
}

void CCMS_WndView_Base::m_S_PaintNow() {
    if (pm_pHeader)
        pm_pHeader->update();
}

void CCMS_WndView_Base::OnLButtonDown(Qt::KeyboardModifiers, QPoint) {
    if (pm_pManager)
        pm_pManager->m_S_OnClientWndLB_Down(this);
}

void CCMS_WndView_Base::OnLButtonDblClk(Qt::KeyboardModifiers, QPoint) {
    if (pm_pDivCtrl)
        pm_pDivCtrl->m_S_OnClientWndLB_DbClk(vm_nViewIdx);
}

void CCMS_WndView_Base::OnMouseActivate() {
    // A click into an inactive window activates it, as the system does by default.
    if (QWidget* top = window(); top && !top->isActiveWindow())
        top->activateWindow();
}

void CCMS_WndView_Base::OnRButtonDown(Qt::KeyboardModifiers, QPoint) {
    if (pm_pDivCtrl)
        pm_pDivCtrl->m_S_OnClientWndRB_Down(vm_nViewIdx);
}

void CCMS_WndView_Base::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(vm_nFocus ? QColor(225, 235, 215) : QColor(50, 50, 50));
    painter.drawRect(0, 0, width() - 1, height() - 1);
    painter.end();
    m_wndDisplay.update();
}

void CCMS_WndView_Base::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    if (pm_pHeader) {
        pm_pHeader->setGeometry(1, 1, w - 2, vs_nHeaderHeight);
        pm_pHeader->update();
    }
    m_wndDisplay.setGeometry(1, vs_nHeaderHeight + 1, w - 2, h - vs_nHeaderHeight - 2);
    m_wndDisplay.update();
}

void CCMS_WndView_Base::mousePressEvent(QMouseEvent* event) {
    OnMouseActivate();
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->modifiers(), point);
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(event->modifiers(), point);
    event->accept();   // handled here, not passed to the parent
}

void CCMS_WndView_Base::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(event->modifiers(), event->position().toPoint());
    event->accept();   // handled here, not passed to the parent
}

void CCMS_WndView_Base::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(event->modifiers(), event->position().toPoint());
    event->accept();   // handled here, not passed to the parent
}

void CCMS_WndView_Base::leaveEvent(QEvent* event) {
    OnMouseLeave();
    QWidget::leaveEvent(event);
}
