#pragma once
// The renderer of one channel view: the latest decoded picture of the view's play slot, or the
// stand-by picture, and the five text windows over the view (time, channel, record type,
// overlay text, "No Video").
//
// Threads: m_S_Draw runs on the grid's drawing thread and only decides whether the view needs
// a paint (frame time changed or forced); the drawing thread then scales the picture to the
// view's size (m_S_Prepare), as the console's tiles have it done off the GUI thread, so that the
// view's paint handler (m_S_Paint) only converts it (painter) or uploads it (OpenGL). Everything
// else is GUI thread only.

#include <brasko/CRender.h>
#include <oskavel/clsTWnd.h>

#include <common/SharedPicture.h>
#include <common/WinRecords.h>

#include <QFont>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

class QRect;
class QWidget;

namespace MyLib {

class CEnvObj;
struct SYS_INFO_S;
struct VIDEO_D_S;
struct PB_INFO_S;
struct BMP_INFO_S;

class CPBRender : public CRender {
public:
    static constexpr int kTextCount = 5;
    static constexpr COLORREF kInfoColour = 0x0046F9FF;    // RGB(255, 249, 70)
    static constexpr COLORREF kOverlayColour = 0x0001FF01; // RGB(1, 255, 1)
    static constexpr COLORREF kNoVideoColour = 0x000000FF; // RGB(255, 0, 0)
    static constexpr int kStandbyPicture = 6;
    static constexpr int kSlotOffset = 10000;
    // The frame the view paints around its picture.
    static constexpr int kPaneBorder = 1;

    explicit CPBRender(CEnvObj* env);
    ~CPBRender();
    CPBRender(const CPBRender&) = delete;
    CPBRender& operator=(const CPBRender&) = delete;

    // Takes the picture and play records of the slot (above 10000: slot - 10000); the same slot
    // with both records present changes nothing.
    void m_S_SetChannel(int slot);
    int m_F_n_GetChannel() const { return m_nChannel.load(); }
    VIDEO_D_S* m_F_p_GetPicture() const { return m_pPicture.load(); }
    PB_INFO_S* m_F_p_GetPlayInfo() const { return m_pPlayInfo.load(); }
    uint64_t m_F_n_GetLastFrameTime() const { return m_nLastTime.load(); }

    void m_S_CreateOSD(QWidget* view);
    void m_S_DestroyOSD();
    void m_S_MoveOSD();
    void m_S_ShowOSDWindows(bool show);
    bool m_F_b_OSDCreated() const;
    clsTWnd& m_F_r_Text(int index) { return m_aText[size_t(index)]; }

    // Drawing thread: true when the view should be painted now (a visible, non-empty view
    // with a new frame time, or forced). Notes the frame time.
    bool m_S_Draw(bool drawable, bool force);
    // Drawing thread, after m_S_Draw said yes: the picture's `src` part scaled for a view of
    // `width` x `height`, kept for the next paint. False when the engine presented another frame
    // during the copy: the next pass takes that one, and no paint is needed now.
    bool m_S_Prepare(int width, int height, RECT src);
    // GUI thread, inside the view's paintEvent of `exposed`: the picture's `src` part (the
    // prepared one, once, when it was made for this view size and part), or the stand-by picture.
    void m_S_Paint(QWidget* view, RECT src, const QRect& exposed);
    // GUI thread, outside a paint: the prepared picture of the `src` part goes straight to the
    // OpenGL surface when the last paint left it where this one goes. False when the view must be
    // painted for it (the painter path, a new place or size, no prepared picture).
    bool m_S_ShowNewFrame(QWidget* view, RECT src);
    // The width and height of the last picture m_S_Paint handed the renderer (0 x 0 before).
    std::pair<int, int> m_F_LastPaintedSize() const { return m_aLastPainted; }
    // GUI thread: refreshes the five texts (`text` is the overlay text of the channel). Our own
    // result: true when a text differs from the one shown before.
    bool m_S_ShowOSD(QWidget* view, bool force, const char* text);

    // The five texts for a play record and the frame's local time.
    static std::array<std::string, kTextCount> m_F_a_BuildTexts(const PB_INFO_S& info, const SYSTEMTIME& local,
                                                                const char* text);
    // True when the picture header describes pixels that fit in `room` bytes.
    static bool m_F_b_PictureFits(const BITMAPINFOHEADER& header, size_t room);

private:
    // Where window 1 sits: below the time when date or time are shown.
    int captionTop() const;
    // Whether the picture fills the view rather than keeping its proportions.
    bool fill() const;
    // Whether `p` was prepared for this view's size and the picture's `src` part.
    static bool preparedFor(const PreparedPicture& p, const QWidget* view, bool fill, const RECT& src,
                            const BITMAPINFOHEADER& header);

    std::atomic<int> m_nChannel {-1};
    CEnvObj* m_pEnv = nullptr;
    SYS_INFO_S* m_pSystem = nullptr;
    std::atomic<VIDEO_D_S*> m_pPicture {nullptr};
    std::atomic<PB_INFO_S*> m_pPlayInfo {nullptr};
    BMP_INFO_S* m_pStandby = nullptr;
    std::atomic<uint64_t> m_nLastTime {0};
    std::array<clsTWnd, kTextCount> m_aText;
    QFont m_oLargeFont;
    std::mutex m_csPrepared;   // the prepared picture between the drawing thread and the paint
    PreparedPicture m_oPrepared;
    PreparedPicture m_oPainting;   // GUI thread: the prepared picture taken by the paint
    dud::common::PictureCopy m_oPaintCopy;   // GUI thread: the picture a paint without one prepared drew
    dud::common::PictureCopy m_oFreshCopy;   // GUI thread: the next such copy, while it is read
    std::pair<int, int> m_aLastPainted {0, 0};
    bool m_bLastNoVideo = false;
    std::array<std::string, kTextCount> m_aShownTexts;   // what m_S_ShowOSD showed last
    bool m_bTextShown = false;
};

} // namespace MyLib
