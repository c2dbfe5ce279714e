#pragma once
// The video surface of a tile, below its title strip: shows either a still picture (a
// connection-state picture) stretched over it, or the channel's decoded picture stretched over
// it through the renderer. The division's worker hands pictures over from its own thread; only
// the GUI thread paints. Mouse input goes to the owning tile. Workers stop handing pictures over
// before the display is deleted (the division stops its worker before deleting its tiles).

#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/HalvernExport.h>

#include <common/CRender.h>
#include <common/WinRecords.h>

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CCMS_WndView_Base;
class CEnvObj;
class QImage;

class HALVERN_EXPORT CWndDivViewDisplay : public QWidget {
    Q_OBJECT
public:
    static constexpr int vs_nCtrlId = 888;

    CWndDivViewDisplay();
    ~CWndDivViewDisplay() override;
    CWndDivViewDisplay(const CWndDivViewDisplay&) = delete;
    CWndDivViewDisplay& operator=(const CWndDivViewDisplay&) = delete;

    // Keeps the tile, becomes its visible child without a still picture; true.
    bool m_F_n_Init(CCMS_WndView_Base* view);
    // Any thread. Shows `image` (owned by the caller, kept alive while shown; the
    // environment's state pictures are) stretched over the display.
    void m_S_DrawImg(const QImage* image);
    // Any thread. Forgets the still picture and shows the decoded picture read whole from the live
    // `picture`: `src` of it, or the whole picture when `src` is empty. The pixels the display
    // keeps of it (scaled by the nearest pixel to the display's size, never beyond the
    // rectangle's own) are copied before the call returns. An empty picture shows nothing new; a
    // picture that is not YV12 of even size is read but not drawn. The read's outcome, and in
    // `shown` the time and header of the picture read (empty unless Whole).
    dud::common::PictureRead m_S_DrawVideo(const dud::common::LivePicture& picture, const RECT& src,
                                           dud::common::PictureHead* shown = nullptr);

    CRender& m_F_o_GetRender() { return m_objRender; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct stDef_Frame {
        BITMAPINFOHEADER header;
        RECT src;
        std::vector<uint8_t> pixels;
    };
    // What the worker handed over last, taken by the GUI thread.
    struct stDef_Handover {
        bool still = false;                      // a still picture (possibly null) or a frame
        const QImage* image = nullptr;
        std::shared_ptr<stDef_Frame> frame;
    };
    void m_S_Hand(stDef_Handover handover);
    void m_S_TakeHandover();

    CCMS_WndView_Base* pm_pView = nullptr;
    CEnvObj* pm_pEnv = nullptr;
    const QImage* pm_pImage = nullptr;           // GUI thread: the still picture shown
    std::shared_ptr<stDef_Frame> m_pFrame;       // GUI thread: the picture shown
    CRender m_objRender;
    bool vm_bTracking = false;
    std::atomic<uint32_t> vm_nTileSize {0};      // width << 16 | height, for the worker's copy

    std::mutex m_mxHandover;                     // guards the three below
    std::unique_ptr<stDef_Handover> m_pPending;  // newest handover not yet taken
    std::shared_ptr<stDef_Frame> m_pSpare;       // a shown frame's buffer for the next copy
    bool vm_bQueued = false;                     // a take is queued on the GUI thread
};
