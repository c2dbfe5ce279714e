#pragma once
// The console's live tile: picks the camera's stream, stamps its demand every 10 ms on the
// division's worker, shows the connection-state picture until the channel streams and then every
// new decoded picture, zooms digitally under the wheel and drags the zoomed part. Its title strip
// writes the camera's name over the normal or focus title picture.

#include <consoleshared/CCMS_WndView_Base.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>
#include <consoleshared/CWndDivViewHeaderBase.h>

#include <common/WinRecords.h>

#include <QPoint>
#include <QSize>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CEnvObj;

class CWndDivViewHeaderLive : public CWndDivViewHeaderBase {
    Q_OBJECT
public:
    static constexpr int vs_nTextX = 14;
    static constexpr int vs_nTextY = 2;
    static constexpr int vs_nExtraWidth = 5;

    explicit CWndDivViewHeaderLive(CEnvObj* env);
    int m_F_n_Init(stDef_WndViewHeader_InitInfo& info) override;
    // The camera's name at (14, 2) on a transparent background.
    void m_S_DrawHeader(QPainter& painter) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The focus or normal title picture, 5 pixels wider than the clip and as high.
    void OnEraseBkgnd(QPainter& painter, const QRect& clip);

private:
    CEnvObj* pm_pEnv;
};

class CCMS_WndView : public CCMS_WndView_Base {
    Q_OBJECT
public:
    static constexpr int vs_nStateNone = 7;
    static constexpr int vs_nTimerDrag = 1000;
    static constexpr int vs_nDragMs = 30;
    static constexpr int vs_nCursorDrag = 397;
    static constexpr int vs_nCursorZoom = 398;

    // Bound to the demand table; no channels, state 7, stream 1, no zoom.
    explicit CCMS_WndView(CShmRunTick* runTick);
    ~CCMS_WndView() override;

    CWndDivViewHeaderBase* m_F_p_CreateHeader() override;
    void m_S_DeleteSelf(CCMS_WndView_Base** holder) override;
    // -1: "LowBitrate" of the camera in system.xml (default 1); else `stream`. Ends the zoom.
    int m_S_SetStream(int stream) override;
    // Worker thread: demand, state, picture (see the class comment).
    void m_S_Refresh() override;
    // The last drawn picture (in its mapping), null without camera or picture.
    CShmDecVideo::st_VideoDecInfo* m_F_p_GetLastFrame() override;
    // Any thread: a copy of the last drawn picture (record and pixels); false without one.
    bool m_F_b_CopyLastFrame(dud::common::PictureCopy& out) const;

    void OnLButtonDown(Qt::KeyboardModifiers flags, QPoint point) override;
    void OnLButtonDblClk(Qt::KeyboardModifiers flags, QPoint point) override;
    void OnMouseActivate() override;
    void OnMouseMove(Qt::KeyboardModifiers flags, QPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonUp(Qt::KeyboardModifiers flags, QPoint point);
    // `forward` true: one step in; `cursor` in the display's coordinates.
    void OnMouseWheel(bool forward, QPoint cursor);
    void OnTimer(int id);

    // State shown last (7 none yet) and the zoom, for the owner and tests.
    int m_F_n_GetShownState() const { return vm_nLastStat.load(); }
    int m_F_n_GetStream() const { return m_F_o_GetDemand().nStream; }
    bool m_F_b_IsZoomed() const;
    RECT m_F_o_GetZoomRect() const;
    bool m_F_b_IsDragging() const { return m_ptDragStart.x() != -1; }
    // The cursor resource the tile shows now: 398, 397 or 0 (the arrow).
    int m_F_n_CursorId() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void m_S_ReleaseChannels();
    void m_S_EndZoom();
    void m_S_UpdateCursor();
    QSize m_F_o_PictureSize() const;

    CShmRunTick* pm_pRunTick;

    // Worker thread, and the copy of the last picture under m_mxFrame.
    mutable std::mutex m_mxFrame;
    CShmDecVideo_DUD* pm_pDecVideo = nullptr;
    CShmEncVideo_DUD* pm_pEncVideo = nullptr;
    CShmEncVideo::st_VideoInfo* pm_pVideoInfo = nullptr;
    CShmDecVideo::st_VideoDecInfo* pm_pLastFrame = nullptr;
    int vm_nLastPixelBytes = 0;
    uint64_t vm_nLastFrameTime = 0;
    int vm_nCurID = -1;
    std::atomic<int> vm_nLastStat{vs_nStateNone};
    std::atomic<int> vm_nPicW{0};
    std::atomic<int> vm_nPicH{0};

    // Zoom: written on the GUI thread, read by the worker for drawing.
    mutable std::mutex m_mxZoom;
    bool vm_bZoom = false;
    RECT m_rcZoom{};
    bool vm_bMouseOver = false;
    QPoint m_ptDragStart{-1, -1};
    QPoint m_ptDragPrev{-1, -1};
    QPoint m_ptDragCur{-1, -1};
    RECT m_rcDragStart{};
    QTimer m_tmDrag;
};
