#pragma once
// The event overlay: centred over a live video pane, the name of the first active alarm of the
// pane's camera in large letters that blink between yellow and red once a second. The owner
// calls m_F_n_ShowString repeatedly (from a timer) on the GUI thread.

#include <oskavel/clsTWnd.h>
#include <sarnoth/SarnothExport.h>
#include <sarnoth/ShareRecords.h>

#include <QFont>

#include <cstdint>
#include <functional>
#include <string>

namespace MyLib {
class CEnvObj;

class SARNOTH_EXPORT CTEventWnd : public clsTWnd {
public:
    static constexpr int kAlarmKinds = 17;
    static constexpr COLORREF kYellow = 0x00FFFF;
    static constexpr COLORREF kRed = 0x0000FF;

    CTEventWnd();
    ~CTEventWnd() override;

    // 0 without a host; else keeps the environment and its system record and makes the overlay
    // at (W/4, H/4, W/2, H/2) of the host; its result.
    int m_F_n_Init(QWidget* host, CEnvObj* env);
    // Binds the camera record; clears a shown text.
    void m_S_SetCamId(CAM_INFO_S* camera);
    // Refreshes the text; the base's result, 0 when nothing could be shown.
    int m_F_n_ShowString(bool redraw, bool show);
    // The font for the stored host width (18, 36 or 48 px); the text measured again.
    void m_S_CalFont();

    // The millisecond tick of the blink (the platform's by default).
    void m_S_SetClock(std::function<uint32_t()> clock) { m_fnClock = std::move(clock); }
    // The alarm's text: by key with the language document open, else by number (fixed English
    // for kinds 14-16); "" for a kind outside 0..16.
    std::string m_F_s_AlarmText(int kind) const;
    const QFont& m_F_o_GetFont() const { return m_oFont; }
    bool m_F_b_BlinkPhase() const { return m_bPhase; }

private:
    bool m_bPhase = false; // false yellow, true red
    uint32_t m_nLastToggle = 0;
    QRect m_rcHost;
    CEnvObj* m_pEnv = nullptr;
    SYS_INFO_S* m_pSystem = nullptr;
    CAM_INFO_S* m_pCamera = nullptr;
    QFont m_oFont;
    std::function<uint32_t()> m_fnClock;
};

} // namespace MyLib
