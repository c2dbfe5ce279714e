#pragma once
// One pane of the video grid: shows one play slot through its renderer, frames the selected pane
// red, swaps panes by drag and drop, shows one channel alone on a double click, zooms digitally
// with the wheel and pans by dragging, steers a fisheye channel, and offers the context menu
// (channel choice, snapshot, smart search, full screen, reset of the pane order).
//
// GUI thread, except the members the grid's drawing thread reads or writes: the source
// rectangle and remembered picture size (under m_csSource), the force flag, the picture record
// and the drawable flag (atomics).

#include "CPBGridHost.h"

#include <common/WinRecords.h>

#include <QPoint>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class QMenu;

namespace MyLib {

class CEnvObj;
class CPBRender;
class CPBWndCtrl;
struct SYS_INFO_S;
struct VIDEO_D_S;
struct TEXT_S;
struct PB_INFO_S;

class CPBWndView : public QWidget {
    Q_OBJECT
public:
    // Context-menu commands.
    enum : int {
        kCmdZoom = 1000,
        kCmdDelete = 1002,
        kCmdSnapshot = 1003,
        kCmdFullScreen = 1004,
        kCmdMotionSearch = 1005,
        kCmdSequentialSearch = 1006,
        kCmdResetOrder = 1007,
        kCmdChannelFirst = 1600,
        kCmdChannelLast = 1799,
    };
    // Cursor roles (program resources of these ids); 0 is the arrow.
    enum : int {
        kCursorArrow = 0,
        kCursorGrab = 132,
        kCursorHand = 133,
        kCursorFisheye = 135,
        kCursorFisheyeGrab = 136,
    };
    static constexpr uint32_t kPanIntervalMs = 30;
    static constexpr int kFisheyePanFactor = 5;
    static constexpr float kFisheyeZoomStep = 0.3f;

    CPBWndView();
    ~CPBWndView() override;

    bool m_F_b_Create(RECT rect, CPBWndCtrl* grid, int index, CEnvObj* env, CPBGridHost* main);
    void m_S_SetChannel(int slot, bool zoom, RECT source);
    void m_S_OnCommand(int id);
    // Builds the context menu as the right button shows it (owned by the view until the next).
    QMenu* m_F_p_BuildMenu();
    void m_S_MotionSearch();
    void m_S_SequentialSearch();
    // The smart search's callback; `owner` is the view. Returns 0.
    static int s_F_n_SearchCallback(void* owner, int kind, void* handle, int event);

    int m_F_n_GetChannel() const { return m_nChannel; }
    int m_F_n_GetIndex() const { return m_nIndex; }
    bool m_F_b_Zoom() const { return m_bZoom; }
    RECT m_F_GetSource() const;
    void m_S_SetSource(RECT source);
    int m_F_n_GetCursorId() const { return m_nCursor; }
    VIDEO_D_S* m_F_p_GetPicture() const { return m_pPicture.load(); }
    TEXT_S* m_F_p_GetText() const { return m_pText; }
    CPBRender* m_F_p_GetRender() const { return m_pRender.get(); }
    static CPBWndView* s_F_p_Selected() { return s_pSelected; }
    static bool s_F_b_Dragging() { return s_bDrag; }
    bool m_F_b_Hover() const { return m_bHover; }

    // ---- for the grid's drawing thread
    // Takes and clears the force flag.
    bool m_F_b_TakeForce() { return m_bForceDraw.exchange(false); }
    void m_S_Force() { m_bForceDraw.store(true); }
    bool m_F_b_Drawable() const { return m_bDrawable.load(); }
    // Keeps the source rectangle for the picture's size: the whole picture after a size change
    // or when empty. Returns the rectangle to draw.
    RECT m_F_SyncSource(int pictureWidth, int pictureHeight);
    // The view's size as the GUI thread last saw it.
    QSize m_F_GetPaneSize() const;
    // Drawing thread: true when a new frame is to be painted and no paint is queued yet (the
    // caller then queues m_S_PaintNewFrame).
    bool m_F_b_QueueNewFrame();
    // GUI thread: paints the new frame.
    void m_S_PaintNewFrame();

    // The tick the pan pacing reads (replaceable by tests).
    static uint32_t (*vs_pfnTick)();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void activate();
    void leftDown(QPoint point);
    void leftUp();
    void hoverMove(QPoint point);
    void mouseLeft();
    void updateCursor();
    void updateDrawable();
    // Inside the frame: where the renderer paints.
    QRect pictureArea() const;
    void zoomAt(QPoint client, bool in);
    void endFisheyeDrag();
    bool capturing() const;
    // The view under a global point among this view's siblings, else null.
    CPBWndView* viewAt(QPoint global) const;
    bool noData() const;
    int64_t selectedFileEnd() const;
    QString menuText(const char* key, int id) const;

    static CPBWndView* s_pSelected;
    static bool s_bDrag;
    static CPBWndView* s_pDragHover;   // the view a drag without capture hovers, handed the moves

    int m_nChannel = -1;
    bool m_bHover = false;
    bool m_bZoom = false;
    uint32_t m_nPanTick = 0;
    QPoint m_ptLast;
    mutable std::mutex m_csSource;   // the source rectangle and picture size (drawing thread)
    RECT m_rcSource {};
    int m_nPictureWidth = 0;
    int m_nPictureHeight = 0;
    QSize m_oPaneSize;
    std::atomic<VIDEO_D_S*> m_pPicture {nullptr};
    TEXT_S* m_pText = nullptr;
    CPBGridHost* m_pMain = nullptr;
    CPBWndCtrl* m_pGrid = nullptr;
    CEnvObj* m_pEnv = nullptr;
    SYS_INFO_S* m_pSystem = nullptr;
    std::unique_ptr<CPBRender> m_pRender;
    std::atomic<bool> m_bForceDraw {false};
    std::atomic<bool> m_bDrawable {false};
    std::atomic<bool> m_bPaintQueued {false};
    int m_nIndex = -1;
    PB_INFO_S* m_pPlayInfo = nullptr;
    QPoint m_ptFisheyeLast;
    bool m_bFisheyeDrag = false;
    int m_nCursor = kCursorArrow;
    std::unique_ptr<QMenu> m_pMenu;
};

} // namespace MyLib
