#pragma once
// One motion window of the picture: a small child of the host (CSetMotionObj) at the window's grid
// rectangle, one grid unit a pixel. It paints nothing itself: the host's picture, which draws every
// window, shows through it. It moves with the mouse from its move area (applied by a 100 ms timer, kept inside the
// host) and resizes from its right or bottom 3-pixel band (at least 1 pixel, up to the host's edge).
// A press reports the window's position to the host. GUI thread only.

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>

class CSetMotionObj;
class QPainter;

class CMotionWnd : public QWidget {
    Q_OBJECT
public:
    // Results of m_F_n_HitTest.
    enum HitArea { kHitRightEdge = 1, kHitBottomEdge = 3, kHitMoveArea = 4 };
    // Drag modes and resize edges.
    enum DragMode { kIdle = 0, kMoving = 2, kResizing = 3 };
    enum ResizeEdge { kNoEdge = 0, kEdgeRight = 2, kEdgeBottom = 4 };

    static constexpr int kMoveTimerMs = 100;   // a move is applied at this pace
    static constexpr int kEdgeBandPx = 3;      // the right and bottom bands that resize
    static constexpr int kResizeStartPx = 3;   // a resize starts this far from the press
    static constexpr int kInnerInsetPx = 3;    // the inner colour starts this far in

    CMotionWnd();
    ~CMotionWnd() override;

    // The window rectangle of a grid rectangle whose right and bottom lie outside it.
    static QRect s_F_r_FromEdges(int32_t left, int32_t top, int32_t right, int32_t bottom);

    // Creates the window as a visible child of `host` at `rect` (host client coordinates), with the
    // child id (object name) `index`. False without a host.
    virtual bool m_F_b_CreateWnd(const QRect& rect, CSetMotionObj* host, int32_t index);
    // True once the window was created.
    bool m_F_b_HasWnd() const { return m_pHost != nullptr; }
    // Paints this window's outer and inner colours into the host's picture, blended at 100/255.
    void m_S_DrawWnd(QPainter& picture) const;
    // What a press at the client point would do: 1 resize from the right, 3 from the bottom, 4 move.
    int32_t m_F_n_HitTest(QPoint client) const;
    // Left, top, right, bottom of the window in the host's client coordinates (grid units), as an
    // update sends them back.
    void m_S_GetEdges(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;

    int32_t m_nIndex = -1;        // position in the host's array, also the child id
    bool m_bSelected = false;     // the editor's selected row
    bool m_bChecked = false;      // checked in the editor's list
    QPoint m_ptDragStart{-1, -1}; // screen point when moving, client point when resizing
    int32_t m_nDragMode = kIdle;
    int32_t m_nResizeEdge = kNoEdge;
    QRect m_rcDown;               // the window's screen rectangle at the press
    int32_t m_nDownWidth = 0;
    int32_t m_nDownHeight = 0;
    QPoint m_ptCurrent;           // last pointer seen while moving (screen)
    QPoint m_ptApplied;           // the pointer the move timer applied last (screen)

signals:
    // The window was pressed (sent to the host before the drag starts).
    void pressed(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The host's screen rectangle.
    QRect m_F_r_HostOnScreen() const;
    // Places the window at the screen point with the size at the press, above its siblings.
    void m_S_PlaceAt(QPoint screenTopLeft, QSize size);

    CSetMotionObj* m_pHost = nullptr;
    int m_nMoveTimer = 0;
};
