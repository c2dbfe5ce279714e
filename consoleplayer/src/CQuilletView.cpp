#include <consoleplayer/CQuilletView.h>
#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>

#include "CommandIds.h"
#include "PlayerZone.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolTip>

#include <unistd.h>

namespace cmd = dud::consoleplayer::internal::cmd;

namespace {
dud::consoleplayer::PlayEngine* engine() { return theApp() ? theApp()->m_F_p_Engine() : nullptr; }
} // namespace

CMySliderCtrl::CMySliderCtrl(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, vs_nMax);
    setTickPosition(QSlider::NoTicks);
    setFocusPolicy(Qt::StrongFocus);
}

QString CMySliderCtrl::m_F_s_ToolTipText() const {
    dud::consoleplayer::PlayEngine* e = engine();
    const uint64_t t = e ? e->timeFromSliderPos(value()) : 0;
    return t == 0 ? QString() : dud::consoleplayer::internal::formatPlayTime(t);
}

CQuilletView::CQuilletView(CMainFrame* frame)
    : QWidget(frame), pm_pFrame(frame), pm_pSlider(new CMySliderCtrl(this)), pm_pTimer(new QTimer(this)) {
    setFocusPolicy(Qt::StrongFocus);
    pm_pGrid = new QWidget(this);
    pm_pGrid->setAutoFillBackground(true);
    QPalette black = pm_pGrid->palette();
    black.setColor(QPalette::Window, Qt::black);
    pm_pGrid->setPalette(black);
    connect(pm_pTimer, &QTimer::timeout, this, &CQuilletView::m_S_OnTimer);
    // The tool tip follows the thumb while it moves.
    connect(pm_pSlider, &QSlider::sliderMoved, this, [this] {
        QStyleOptionSlider option;
        option.initFrom(pm_pSlider);
        const QString tip = pm_pSlider->m_F_s_ToolTipText();
        pm_pSlider->setToolTip(tip);
        if (!tip.isEmpty())
            QToolTip::showText(pm_pSlider->mapToGlobal(QPoint(pm_pSlider->width() * pm_pSlider->value() / CMySliderCtrl::vs_nMax, 0)),
                               tip, pm_pSlider);
    });
    connect(pm_pSlider, &QSlider::sliderReleased, this, &CQuilletView::m_S_OnSliderReleased);
}

CQuilletView::~CQuilletView() = default;

void CQuilletView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!vm_bSized) {
        vm_bSized = true;
        if (nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true)) {
            sys->hWndPlayer = pm_pFrame->m_F_n_WindowId();
            sys->nPidPlayer = uint32_t(getpid());
        }
        if (dud::consoleplayer::PlayEngine* e = engine())
            e->setMaxSlider(CMySliderCtrl::vs_nMax);
        pm_pTimer->start(vs_nFollowMs);
    }
    const QRect r = rect();
    pm_pSlider->setGeometry(0, r.height() - vs_nSliderHeight, r.width(), vs_nSliderHeight);
    pm_pGrid->setGeometry(0, 0, r.width(), std::max(0, r.height() - vs_nSliderHeight));
}

void CQuilletView::m_S_SetLayout(int layout) {
    vm_nLayout = layout;
}

void CQuilletView::m_S_SetFullScreen() {}

void CQuilletView::m_S_OnTimer() {
    if (pm_pSlider->hasFocus())
        return;   // the user is moving the thumb
    if (dud::consoleplayer::PlayEngine* e = engine())
        pm_pSlider->setValue(e->sliderPos());
}

void CQuilletView::m_S_OnSliderReleased() {
    if (dud::consoleplayer::PlayEngine* e = engine()) {
        if (e->playing()) {
            const int state = e->curState();
            pm_pFrame->m_S_OnCommand(cmd::kPause);
            e->setSliderPos(pm_pSlider->value());
            pm_pFrame->m_S_OnCommand(state == dud::consoleplayer::kPlay ? cmd::kPlay : cmd::kBack);
        } else {
            e->setSliderPos(pm_pSlider->value());
        }
    }
    setFocus();   // the timer moves the thumb again
}
