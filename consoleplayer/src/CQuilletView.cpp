/*
 * Shows the playback panes with a time slider beneath them and keeps the slider and the play
 * engine in step. The first resize builds the pane grid, links it to its playback object and
 * starts the follow timer; later resizes only lay things out. From then on the timer copies the
 * engine's position to the thumb, and letting the thumb go sends its position back to the engine.
 * Keyboard focus decides which side leads: while the slider has it, the timer leaves the thumb
 * alone.
 */
#include <consoleplayer/CQuilletView.h>
#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>

#include "CommandIds.h"
#include "FramePanePlayback.h"
#include "PlayerZone.h"

#include <panes/CCMS_PB_WndCtrl.h>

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
} // namespace

CMySliderCtrl::CMySliderCtrl(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, vs_nMax);
    setTickPosition(QSlider::NoTicks);
    setFocusPolicy(Qt::StrongFocus);
}

// Empty when there is no engine or the position maps to time 0, so the caller shows no tip.
QString CMySliderCtrl::m_F_s_ToolTipText() const {
    dud::consoleplayer::PlayEngine* e = theEngine();
    const uint64_t t = e ? e->timeFromSliderPos(value()) : 0;
    return t == 0 ? QString() : dud::consoleplayer::internal::formatPlayTime(t);
}

CQuilletView::CQuilletView(CMainFrame* frame)
    : QWidget(frame), pm_pFrame(frame), pm_pSlider(new CMySliderCtrl(this)), pm_pTimer(new QTimer(this)) {
    setFocusPolicy(Qt::StrongFocus);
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

void CQuilletView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The grid is made here and not in the constructor, so code that runs before the first resize
    // must not use pm_pGrid.
    if (!vm_bSized) {
        vm_bSized = true;
        if (nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true)) {
            sys->hWndPlayer = pm_pFrame->m_F_n_WindowId();
            sys->nPidPlayer = uint32_t(getpid());
        }
        if (dud::consoleplayer::PlayEngine* e = theEngine())
            e->setMaxSlider(CMySliderCtrl::vs_nMax);
        pm_pGrid = new CCMS_PB_WndCtrl;
        if (CQuilletApp* app = theApp())
            app->pm_pGrid = pm_pGrid;
        m_pPanePlayback = std::make_unique<dud::consoleplayer::internal::FramePanePlayback>(pm_pFrame);
        // The grid gets a raw pointer; the view keeps ownership of the playback object.
        pm_pGrid->m_S_SetPlayback(m_pPanePlayback.get());
        pm_pGrid->m_F_b_Create(RECT{}, this);
        pm_pGrid->m_S_CreateViews();
        pm_pTimer->start(vs_nFollowMs);
    }
    const QRect r = rect();
    pm_pSlider->setGeometry(0, r.height() - vs_nSliderHeight, r.width(), vs_nSliderHeight);
    if (const nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true)) {
        pm_pGrid->m_S_SetFullScreen(sys->byPlayerFullScreen != 0);
        pm_pGrid->m_S_SetLayout(sys->byPlayerDivision);
    } else {
        pm_pGrid->setGeometry(0, 0, r.width(), std::max(0, r.height() - vs_nSliderHeight));
    }
}

CQuilletView::~CQuilletView() {
    // The application's pointer is cleared only if it still names this view's grid. The playback
    // object is a member and is destroyed after this body, so it outlives the grid that points to
    // it.
    if (CQuilletApp* app = theApp(); app && app->pm_pGrid == pm_pGrid)
        app->pm_pGrid = nullptr;
    // A full-screen grid is a window of its own: it goes with the view all the same.
    delete pm_pGrid;
}

void CQuilletView::m_S_OnTimer() {
    if (pm_pSlider->hasFocus())
        return;   // the user is moving the thumb
    if (dud::consoleplayer::PlayEngine* e = theEngine())
        pm_pSlider->setValue(e->sliderPos());
}

void CQuilletView::m_S_OnSliderReleased() {
    if (dud::consoleplayer::PlayEngine* e = theEngine()) {
        if (e->playing()) {
            // Read before the pause command, which may change it, so that play resumes in the same
            // direction.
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
