/*
 * Shows the live picture of one camera in a black top-level window. The dialog's thread writes the
 * wanted recorder, camera and stream under a lock, and a worker thread copies them at the start of
 * each pass in m_S_Refresh. That pass stamps demand for the stream, opens the shared-memory
 * channels step by step, and draws either a status image or the newest frame. The channels belong
 * to the worker while it runs, so the worker has to be stopped before another thread releases
 * them.
 */
#include <emap/CCameraView.h>

#include <platform/CancelToken.h>

#include "EMapResources.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>
#include <consoleshared/CWndDivViewDisplay.h>

#include <QCloseEvent>
#include <QVBoxLayout>

#include <cstring>

namespace {
constexpr int32_t kStopWaitMs = 1000;
constexpr int kStreaming = 2;
constexpr int kClosed = 4;
} // namespace

CCameraView::CCameraView(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("CameraView"));
    // The window is closed and opened again for other cameras while its owner keeps the object, so
    // closing must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    pm_pDisplay = new CWndDivViewDisplay;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pm_pDisplay);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

// A pass uses the channels, so the worker is stopped first; releasing them first could free a
// reader in the middle of a pass.
CCameraView::~CCameraView() {
    m_S_Stop();
    m_S_ReleaseChannels();
}

void CCameraView::m_S_Stop() {
    m_objThread.m_F_n_CloseThread(kStopWaitMs);
}

void CCameraView::m_S_ReleaseChannels() {
    pm_pVideo.reset();
    pm_pPicture.reset();
}

void CCameraView::m_S_CreateWindow(QPoint topLeft, const QString& title) {
    setWindowTitle(title);
    setGeometry(QRect(topLeft, QSize(vs_nWidth, vs_nHeight)));
    vm_bWindow = true;
    show();
}

void CCameraView::m_S_DestroyWindow() {
    // The window is just hidden: the worker runs on and keeps its channels, but draws nothing
    // while this flag is false.
    vm_bWindow = false;
    hide();
}

void CCameraView::closeEvent(QCloseEvent* event) {
    vm_bWindow = false;
    QWidget::closeEvent(event);
}

CCameraView::stDef_Target CCameraView::m_F_o_GetTarget() const {
    std::lock_guard lock(m_mxTarget);
    return m_stTarget;
}

void CCameraView::m_S_Retarget(int recorder, int camera, int stream) {
    // The three numbers and the slot derived from them change under one lock, so a pass cannot see
    // the slot of one camera with the numbers of another.
    std::lock_guard lock(m_mxTarget);
    m_stTarget = {recorder, camera, stream, CShmRunTick::s_F_n_CalcID(recorder, camera, stream)};
}

void CCameraView::m_S_SetCamera(CEnvObj* env, int recorder, int camera, int stream) {
    pm_pEnv = env;
    setWindowIcon(dud::emap::internal::loadIcon(dud::emap::internal::kIconCamera));
    // The target is set before the new worker starts, so that its first pass already finds it.
    m_S_Retarget(recorder, camera, stream);
    m_S_Stop();
    pm_pRunTick = env ? env->m_F_p_GetRunTick() : nullptr;
    m_objThread.m_F_n_CreaetThread(&CCameraView::s_F_n_ThreadRun, this);
}

// Runs one pass per call. The thread_local flag gives each worker thread its name once, however
// many passes follow.
uint32_t CCameraView::s_F_n_ThreadRun(void* view) {
    thread_local bool named = false;
    if (!named) {
        dud::platform::setThreadName("EMapCamView");
        named = true;
    }
    static_cast<CCameraView*>(view)->m_S_Refresh();
    return vs_nRefreshMs;
}

void CCameraView::m_S_Refresh() {
    const stDef_Target target = m_F_o_GetTarget();
    // A new slot drops the old camera's channels, and vs_nNoState makes the next state count as a
    // change, so the new camera's status is painted.
    if (target.nSlot != m_stActive.nSlot) {
        m_stActive = target;
        vm_nLastState = vs_nNoState;
        m_S_ReleaseChannels();
    }
    const stDef_Target& t = m_stActive;
    const bool valid = t.nSlot >= 0 && t.nSlot < CShmRunTick::vs_nMaxNum;
    if (valid && pm_pRunTick)
        pm_pRunTick->m_F_b_StampDemand(t.nNVR, t.nCam, t.nStream);

    int state = 0;
    const CShmDecVideo::st_VideoDecInfo* picture = nullptr;
    if (!valid) {
        state = 0;
    } else if (!pm_pVideo) {
        pm_pVideo = std::make_unique<CShmEncVideo_DUD>(t.nNVR, t.nCam, t.nStream, false);
        if (!pm_pVideo->m_F_p_GetData())
            pm_pVideo.reset();
        // The pass that opens the channel reports kClosed whether or not opening worked; after a
        // failure the pointer is empty again and the next pass retries.
        state = kClosed;
    } else {
        // Written by the recorder object: read once, through the ring's reader.
        state = pm_pVideo->m_F_n_GetConnectStat();
        if (!pm_pPicture) {
            pm_pPicture = std::make_unique<CShmDecVideo_DUD>(t.nNVR, t.nCam, t.nStream, false);
            picture = pm_pPicture->m_F_p_GetReadData();
            if (!picture)
                pm_pPicture.reset();
        } else if (state == kStreaming) {
            picture = pm_pPicture->m_F_p_GetReadData();
        }
    }

    if (state != vm_nLastState) {
        vm_nLastState = state;
        if (state != kStreaming) {
            // Forgetting the last time lets the first frame after an interruption be drawn even if
            // its time has not changed.
            vm_nLastFrameTime = 0;
            if (vm_bWindow) {
                const QImage* image = pm_pEnv && state >= 0 && state < CEnvObj::vs_nStateImages
                                          ? pm_pEnv->pm_pImgConnectStat[state].get()
                                          : nullptr;
                m_S_ShowStatus(image);
            }
        }
    }
    if (vm_nLastState != kStreaming || !picture)
        return;
    // 0 is a picture being rewritten: a later pass draws it.
    const uint64_t frameTime = pm_pPicture->m_F_n_GetFrameTime();
    if (frameTime == 0 || frameTime == vm_nLastFrameTime)
        return;
    if (!vm_bWindow) {
        // With the window hidden, the frame counts as seen and is not drawn.
        vm_nLastFrameTime = frameTime;
        return;
    }
    // The time remembered is that of the picture drawn, read whole with it.
    dud::common::PictureHead shown;
    // A read that is not whole leaves the old time in place, so the next pass tries the same frame
    // again.
    if (m_S_ShowVideo(pm_pPicture->m_F_o_Live(), &shown) == dud::common::PictureRead::Whole)
        vm_nLastFrameTime = shown.frameTime;
}

void CCameraView::m_S_ShowStatus(const QImage* image) {
    pm_pDisplay->m_S_DrawImg(image);
}

dud::common::PictureRead CCameraView::m_S_ShowVideo(const dud::common::LivePicture& picture,
                                                    dud::common::PictureHead* shown) {
    const RECT whole{};
    return pm_pDisplay->m_S_DrawVideo(picture, whole, shown);
}
