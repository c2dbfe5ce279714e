/*
 * Shows the text of a camera's active alarm in a window over a host widget, blinking between red
 * and yellow. m_F_n_Init supplies the environment and the system record, m_S_SetCamId the camera,
 * and m_F_n_ShowString is then called repeatedly, since the blinking advances only inside it. Each
 * call picks the first raised alarm flag, looks up its text and draws it, or draws an empty text
 * when nothing is to be shown.
 */
#include <sarnoth/CTEventWnd.h>

#include <sarnoth/CEnvObj.h>

#include <platform/Tick.h>

#include <QWidget>

namespace MyLib {

namespace {

struct AlarmKind {
    const char* key;
    int id;             // numbered text; 0: the fixed text
    const char* fixed;
};

// The row number is the index into the camera's AlarmFlags, so the order must match the flags.
// Four rows share "DI_Alarm", which makes those inputs look the same on screen.
constexpr AlarmKind kKinds[CTEventWnd::kAlarmKinds] = {
    {"Motion_Alarm", 3000, nullptr},      {"Block_Alarm", 3001, nullptr},
    {"Blur_Alarm", 3002, nullptr},        {"Camera_Move_Alarm", 3003, nullptr},
    {"DI_Alarm", 3004, nullptr},          {"DI_Alarm", 3004, nullptr},
    {"DI_Alarm", 3004, nullptr},          {"DI_Alarm", 3004, nullptr},
    {"HDD_Err_Alarm", 3005, nullptr},     {"Disconnect_Alarm", 3006, nullptr},
    {"Schedule_Trigger", 3007, nullptr},  {"PIR_Alarm", 3008, nullptr},
    {"CameraTamper", 3009, nullptr},      {"AudioDetection", 3010, nullptr},
    {"SMART_Event", 0, "HDD S.M.A.R.T"},  {"RAID_Err_Alarm", 0, "RAID Error Alarm"},
    {"IVS", 0, "Intelligent Video Analysis"},
};

} // namespace

CTEventWnd::CTEventWnd() : m_fnClock(dud::platform::tickCountMs) {}

CTEventWnd::~CTEventWnd() = default;

int CTEventWnd::m_F_n_Init(QWidget* host, CEnvObj* env) {
    if (!host)
        return 0;
    m_pEnv = env;
    m_pSystem = env ? env->m_F_p_GetShmSystem() : nullptr;
    const int w = host->width();
    const int h = host->height();
    // Centres the window at half the host's size: a 640 x 480 host gives position 160, 120 and
    // size 320 x 240.
    return clsTWnd::m_F_n_Init(w / 4, h / 4, w / 2, h / 2, host);
}

void CTEventWnd::m_S_SetCamId(CAM_INFO_S* camera) {
    m_pCamera = camera;
    if (m_F_p_GetWnd())
        clsTWnd::m_F_n_ShowString("", 0, kYellow, 0, 0, true, &m_oFont);
}

std::string CTEventWnd::m_F_s_AlarmText(int kind) const {
    if (kind < 0 || kind >= kAlarmKinds)
        return {};
    const AlarmKind& k = kKinds[kind];
    std::string text;
    // An open language XML takes precedence for all kinds, the fixed texts included. Without it,
    // numbered texts need the environment and stay empty if there is none.
    if (m_pEnv && m_pEnv->m_F_b_IsLangXmlOpen())
        m_pEnv->m_F_n_LoadString(k.key, text, "");
    else if (k.id == 0)
        text = k.fixed;
    else if (m_pEnv)
        m_pEnv->m_F_n_LoadString(k.id, text, nullptr, nullptr);
    return text;
}

int CTEventWnd::m_F_n_ShowString(bool redraw, bool show) {
    QWidget* wnd = m_F_p_GetWnd();
    QWidget* host = m_F_p_GetHost();
    // A hidden window does not stop the drawing as long as its host is visible.
    if (!m_pSystem || !wnd || (!wnd->isVisible() && !(host && host->isVisible())))
        return 0;
    if (!show)
        return clsTWnd::m_F_n_ShowString("", 0, kYellow, 0, 0, true, &m_oFont);
    if (!m_pCamera || m_pCamera->CamNo < 0 || m_pSystem->ShowEvent == 0 || m_pCamera->CamEnabled == 0)
        return clsTWnd::m_F_n_ShowString("", 0, kYellow, 0, 0, false, &m_oFont);
    int kind = 0;
    // The lowest raised index wins: with flags 2 and 9 both set, the text of row 2 is shown.
    while (kind < kAlarmKinds && m_pCamera->AlarmFlags[kind] == 0)
        ++kind;
    if (kind == kAlarmKinds)
        return clsTWnd::m_F_n_ShowString("", 0, kYellow, 0, 0, false, &m_oFont);
    if (host) {
        const QRect hostRect(host->mapToGlobal(QPoint(0, 0)), host->size());
        // Font and window size are worked out again only when the host has moved or changed size.
        if (hostRect != m_rcHost) {
            m_rcHost = hostRect;
            m_S_CalFont();
        }
    }
    const COLORREF colour = m_bPhase ? kRed : kYellow;
    const uint32_t now = m_fnClock();
    // The phase flips once more than 1000 ms have passed, and the flip forces a redraw. The colour
    // was picked above, so this redraw still uses the phase that just ended.
    if (dud::platform::tickElapsedMs(now, m_nLastToggle) > 1000) {
        m_bPhase = !m_bPhase;
        m_nLastToggle = now;
        redraw = true;
    }
    const std::string text = m_F_s_AlarmText(kind);
    const int result =
        clsTWnd::m_F_n_ShowString(text.c_str(), int(text.size()), colour, 0, 0, redraw, &m_oFont);
    m_S_SyncMoveCenter();
    return result;
}

void CTEventWnd::m_S_CalFont() {
    const int width = m_rcHost.width();
    // Widths up to 199 give 18, 200 to 299 give 36, and 300 or more give 48. The window size is
    // computed afterwards because it depends on the font.
    m_oFont = g_F_o_OverlayFont(width < 200 ? 18 : width < 300 ? 36 : 48);
    m_S_CalWndSize(&m_oFont);
}

} // namespace MyLib
