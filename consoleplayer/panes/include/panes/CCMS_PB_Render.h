#pragma once
// The drawing object of one playback pane: the render thread copies the slot's picture (or a
// black stand-by picture) into a hand-over buffer, only when its frame time changed or the pane
// asked for a redraw; the GUI thread paints the buffer through CRender. Five text overlays over
// the pane carry date and time, camera number and name, the record-kind letter, the slot's text
// line and "No Video".

#include <dovrakin/CShmPlayback.h>

#include <common/CRender.h>
#include <common/WinRecords.h>

#include <oskavel/clsTWnd.h>

#include <QRegion>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QWidget;
namespace nsDUD {
struct stDef_SYS_INFO;
}

class CCMS_PB_Render {
public:
    static constexpr int vs_nTexts = 5;
    static constexpr int vs_nMargin = 1;   // the pane's frame around the picture
    static constexpr int vs_nStandbyWidth = 320;
    static constexpr int vs_nStandbyHeight = 240;
    static constexpr MyLib::COLORREF vs_nTextColour = 0x46F9FF;
    static constexpr MyLib::COLORREF vs_nLineColour = 0x01FF01;
    static constexpr MyLib::COLORREF vs_nNoVideoColour = 0x0000FF;

    CCMS_PB_Render();
    ~CCMS_PB_Render();
    CCMS_PB_Render(const CCMS_PB_Render&) = delete;
    CCMS_PB_Render& operator=(const CCMS_PB_Render&) = delete;

    // GUI thread, under the pane's lock: the slot shown and its records (null, empty without).
    void m_S_SetSlot(int slot, CShmPlaybackCamInfo::stDef_Info* camera, const dud::common::LivePicture& picture);

    // GUI thread: what the render thread may know of the pane's widget.
    void m_S_SetSurface(bool visible, int width, int height);

    // Render thread, under the pane's lock: a new picture of the `src` part (picture pixels)
    // handed over for `window`. True when the caller must queue m_S_ShowHandover for it (a
    // hand-over replacing one not yet shown needs none).
    bool m_S_Draw(QWidget* window, RECT src, bool force);
    // GUI thread, queued by the render thread: shows the newest hand-over.
    void m_S_ShowHandover(QWidget* window);

    // GUI thread, from the pane's paint of `exposed`: the picture handed over last, inside the
    // pane's frame.
    void m_S_Paint(QWidget* window, const QRect& exposed);
    // GUI thread: takes the newest hand-over; true when there was one (the caller repaints).
    bool m_F_b_TakeHandover();
    // GUI thread: true once after a hand-over asked for the paint (such a paint asks for no
    // redraw, or the panes would redraw for ever).
    bool m_F_b_TakeOwnPaint();

    // GUI thread: the on-screen texts.
    void m_S_ShowOSD(QWidget* window, bool force, const QString& text);
    void m_S_CreateOSD(QWidget* window);
    void m_S_MoveOSD();
    void m_S_DestroyOSD();
    void m_S_ShowOSDWindows(bool show);

    // How many pictures the render thread handed over (the stand-by picture included).
    int m_F_n_DrawCount() const { return vm_nDraws.load(); }
    // The text overlay `index` (0-4), null before it was made.
    const MyLib::clsTWnd* m_F_p_Text(int index) const;
    bool m_F_b_OSDShown() const { return vm_bShown; }
    // GUI thread: the part of the pane the visible text overlays cover (pane coordinates).
    QRegion m_F_o_TextRegion() const;

private:
    struct stDef_Frame {
        alignas(8) BITMAPINFOHEADER header;   // packed type: the renderer reads its fields by reference
        bool standby = true;
        std::vector<uint8_t> pixels;
    };

    // Render thread: the slot's picture read whole and copied at most at the pane's size; the
    // read's outcome, and in `copied` whether the picture was one to draw.
    dud::common::PictureRead m_F_o_CopyPicture(RECT src, stDef_Frame& frame, bool& copied) const;
    QString m_F_s_TimeText(uint64_t frameTime) const;
    // GUI thread: the request that draws the picture handed over last into `window`.
    CRender::stDef_DrawInfo m_F_o_DrawInfo(QWidget* window) const;
    // GUI thread, a hand-over taken: the picture straight onto its OpenGL surface, with the texts
    // that follow the frame, when the pane needs no paint for it.
    bool m_F_b_ShowOnSurface(QWidget* window);

    nsDUD::stDef_SYS_INFO* pm_pSysInfo = nullptr;
    alignas(8) BITMAPINFOHEADER m_stStandbyHeader;
    std::vector<uint8_t> m_vStandby;
    uint64_t vm_nLastTime = 0;

    std::array<std::unique_ptr<MyLib::clsTWnd>, vs_nTexts> m_pTexts;
    QWidget* pm_pHost = nullptr;
    bool vm_bShown = false;
    uint8_t vm_byNoVideo = 0;
    QString m_sOverlayText;                  // the overlay text shown last

    int vm_nSlot = -1;
    CShmPlaybackCamInfo::stDef_Info* pm_pCamera = nullptr;
    dud::common::LivePicture m_oPicture;

    std::atomic<bool> vm_bVisible {false};
    std::atomic<uint32_t> vm_nSurface {0};   // width << 16 | height
    std::atomic<int> vm_nDraws {0};

    CRender m_objRender;
    std::shared_ptr<stDef_Frame> m_pShown;   // GUI thread
    bool vm_bOwnPaint = false;               // GUI thread

    std::mutex m_mxHandover;                 // guards the three below
    std::shared_ptr<stDef_Frame> m_pPending;
    std::shared_ptr<stDef_Frame> m_pSpare;   // shown before the one shown now: the next copy's buffer
    bool vm_bQueued = false;
};
