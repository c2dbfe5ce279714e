#pragma once
// One of the grid's 16 playback panes: shows one play slot through its renderer, frames the
// focused pane red, zooms (wheel) and pans (drag) the picture, swaps panes by dragging one onto
// another, switches to a single pane by double click, and carries the pane commands of the
// grid's context menu (slot, layout, zoom, snapshot, full screen, motion and sequential search).

#include <panes/CCMS_PB_Render.h>

#include <dovrakin/CPlayback.h>
#include <dovrakin/CShmPlayback.h>

#include <common/GridGeometry.h>
#include <common/WinRecords.h>

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <mutex>

class CCMS_PB_WndCtrl;
namespace nsDUD {
struct stDef_SYS_INFO;
}

class CCMS_PB_WndView : public QWidget {
    Q_OBJECT
public:
    static constexpr int vs_nBaseId = 1000;
    static constexpr int vs_nPanTimerMs = 30;
    static constexpr int vs_nCursorZoom = 308;       // no button down
    static constexpr int vs_nCursorZoomDrag = 307;   // during a press

    // The record the motion search hands the engine with control 6: slot, dialog, found (the
    // engine's stepFirst), start, position (current) and result (found).
    using stDef_MotionSearch = CPlayback::stDef_MotionSearch;

    explicit CCMS_PB_WndView(QWidget* parent = nullptr);
    ~CCMS_PB_WndView() override;

    // Becomes the visible child "View%03d" of the grid with id 1000 + index.
    bool m_F_b_Create(const RECT& rect, CCMS_PB_WndCtrl* grid, int index);
    // Shows `slot` (-1: none; outside 0-15 nothing is read) with source rectangle `rect`.
    void m_S_SetChannel(int slot, const RECT& rect);
    // Hands the slot's text line to the on-screen text.
    void m_S_ShowOSD(bool force);
    // Carries out a pane command (slot 3000-3199, layout 2000-2006, 2007-2012).
    void m_S_OnCommand(int id);

    void m_S_ZoomIn(QPoint client);
    void m_S_ZoomOut();
    // Moves `rect` into the picture without resizing it; nothing without a picture.
    void m_S_ClampZoom(RECT& rect) const;
    void m_S_SetZoomCursor();
    void m_S_MotionSearch();
    void m_S_SequentialSearch();
    // The smart search's events: kind 0 feeds the sequential search, kind 1 the motion search.
    static int s_F_n_SearchCallback(void* owner, int kind, void* dialog, int event);

    // Render thread: one turn of the grid's render loop for this pane. True when the pane has a
    // new picture to show: the loop then queues m_S_ShowHandover.
    bool m_S_RenderTurn();
    // GUI thread: shows the picture the render thread handed over.
    void m_S_ShowHandover() { m_objRender.m_S_ShowHandover(this); }

    int m_F_n_Index() const { return vm_nIndex; }
    int m_F_n_GetSlot() const;
    RECT m_F_o_GetSrcRect() const;
    bool m_F_b_Pressed() const { return m_ptDragStart.x() != -1; }
    // The cursor id in use: 307, 308, or 0 for the standard arrow.
    int m_F_n_CursorId() const { return vm_nCursorId; }
    CShmPlaybackCamInfo::stDef_Info* m_F_p_GetCamera() const { return pm_pCamera; }
    CShmPlaybackCamVideo::st_VideoDecInfo* m_F_p_GetPicture() const { return pm_pPicture; }
    // The slot's picture as the live record it is; empty without a slot.
    dud::common::LivePicture m_F_o_LivePicture() const {
        return CShmDecVideo::s_F_o_Live(pm_pPicture, CShmPlaybackCamVideo::vs_nPictureBytes);
    }
    CCMS_PB_Render& m_F_o_GetRender() { return m_objRender; }
    stDef_MotionSearch& m_F_o_MotionRecord() { return m_stMotion; }
    // Becomes the grid's focused pane (the mouse activation).
    void m_S_Activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool m_F_b_ZoomEnabled() const;
    bool m_F_b_HasPictureSize() const;
    // The slot picture's time and header, taken whole; false without one.
    bool m_F_b_PictureHead(dud::common::PictureHead& head) const {
        return dud::common::readHead(m_F_o_LivePicture(), head) == dud::common::PictureRead::Whole;
    }
    // The picture and client sizes with the pane's step rule; needs a picture record.
    dud::common::ZoomFrame m_F_o_ZoomFrame() const;
    void m_S_OnPanTimer();
    void m_S_UpdateSurface();
    // Pause through the frame; then the picture's frame time.
    bool m_F_b_PauseForSearch(uint64_t& frameTime);

    int vm_nIndex = 0;
    int vm_nSlot = -1;
    bool vm_bTracking = false;
    QPoint m_ptDragStart {-1, -1};
    QPoint m_ptHandled {-1, -1};
    QPoint m_ptCurrent {-1, -1};
    RECT m_rcSrc {};
    RECT m_rcPress {};
    CCMS_PB_WndCtrl* pm_pGrid = nullptr;
    nsDUD::stDef_SYS_INFO* pm_pSysInfo = nullptr;
    CShmPlaybackCamInfo::stDef_Info* pm_pCamera = nullptr;
    CShmPlaybackCamVideo::st_VideoDecInfo* pm_pPicture = nullptr;
    CShmPlaybackCamText::stDef_Text* pm_pText = nullptr;
    stDef_MotionSearch m_stMotion;
    CCMS_PB_Render m_objRender;
    int vm_nSeenWidth = 0;
    int vm_nSeenHeight = 0;
    mutable std::recursive_mutex m_mxLock;   // slot, records, source rectangle, seen size, redraw
    bool vm_bRedraw = false;
    int vm_nCursorId = 0;
    QTimer m_objPanTimer;
};
