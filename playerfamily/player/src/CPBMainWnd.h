#pragma once
// The player's only top-level window: a frameless 1024 x 768 face painted from the skin, holding
// the play, tool and layout buttons, the position slider, the speed dial and the information
// panel, and driving the playback engine. GUI thread only.

#include "CPBGridHost.h"
#include "PlayerFolder.h"

#include <controls/MyGUI.h>
#include <corvanel/CPlayBack.h>
#include <oskavel/clsTWnd.h>
#include <sarnoth/CMyRegKey.h>

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QTimer;
class CSpeedBtn;
class CSpeedWnd;

namespace MyLib {
class CEnvObj;
class CPBWndCtrl;
struct SYS_INFO_S;
struct AUDIO_D_S;
struct PB_INFO_S;
struct VIDEO_D_S;
struct TEXT_S;
} // namespace MyLib

namespace dud::platform {
class MessageEndpoint;
}

namespace dud::player {

// Command ids of the main window's controls.
enum PlayerCommand : int {
    // The layouts of 1, 4, 6, 9 and 16 panes, in this order.
    kCmdLayout1 = 3001,
    kCmdLayout4 = 3002,
    kCmdLayout6 = 3003,
    kCmdLayout9 = 3004,
    kCmdLayout16 = 3005,
    kCmdExit = 3008,
    kCmdMinimize = 3009,
    kCmdFullScreen = 3010,
    kCmdSearch = 3011,
    kCmdSnapshot = 3012,
    kCmdBackup = 3013,
    kCmdConvert = 3014,
    kCmdMute = 3015,
    kCmdInfo = 3016,
    kCmdAudioOff = 3027,
    kCmdAudioSelected = 3029,
    kCmdShowDate = 3030,
    kCmdShowText = 3033,
    kCmdSelectFolder = 3034,
    kCmdLanguageFirst = 3036,
    kCmdLanguageLast = 3136,
    kCmdPrevious = 3019,
    kCmdBack = 3020,
    kCmdStop = 3021,
    kCmdPause = 3022,
    kCmdPlay = 3023,
    kCmdNext = 3024,
    kCmdSlider = 3137,
    kCmdSpeed = 3140,
    kLogoId = 9999,
};

constexpr int kTimerSlider = 1000;   // slider follows the engine
constexpr int kTimerInfo = 1001;     // information panel
constexpr int kTimerWheel = 1002;    // the speed dial's wheel series
constexpr int kSpeedCount = 8;
constexpr int kSlotCount = 16;
constexpr int kSeekIntervalMs = 400;   // the slider seeks at most this often while dragged

constexpr uint32_t kCommandTextMessage = 5;   // a play command line, UTF-8
constexpr uint32_t kRaiseMessage = 100;        // a second start asks the running player to come forward

// A settings float read the same under every locale ("0.5" is never 0); unparsable gives 0.
float readSettingFloat(const std::string& text);

// The first layout with at least `count` panes, or the last one.
int layoutForCount(int count, const int* paneCounts, int layouts);

} // namespace dud::player

class CPBMainWnd : public QWidget, public MyLib::CPBGridHost {
    Q_OBJECT
public:
    explicit CPBMainWnd(MyLib::CEnvObj* env, QWidget* parent = nullptr);
    ~CPBMainWnd() override;

    void m_S_InitWindow();
    void m_S_LoadSkin();
    void m_S_LoadToolTips();
    void m_S_ShowInfoText();
    void m_S_SetFullScreen(bool on) override;
    void m_S_ShowControls(int show);
    void m_S_Exit();

    // Dispatches a control's command id; true when handled.
    bool OnCommand(int id);
    void m_S_OnPlayCommand(int id);
    void m_S_SetButtonState(int mode);
    void OnSliderMsg(int code, CGSlider* slider);
    // The engine's message 2024.
    void m_S_OnPlaybackMessage(int wParam, intptr_t lParam);

    void m_S_ParseCommandLine(const char* text);
    void m_S_StartPlay(const char* camMask, uint64_t start, uint64_t end, const char* typeMask, bool secondStream);

    // Speed dial.
    void m_S_SetSpeedByAngle(int degrees);
    void m_S_StepSpeed(short delta);
    void m_S_ShowSpeedMarks();
    // A changed speed restarts play or back at it; paused or stopped it waits for the next start.
    void m_S_ApplySpeedChange();
    uint32_t m_F_n_Tick() const;
    int m_F_n_SpeedIndex() const { return m_nSpeedIndex; }
    double m_F_f_Speed(int index) const { return m_fSpeeds[index]; }
    int m_F_n_Angle(int index) const { return m_nAngles[index]; }
    QString m_F_s_SpeedLabel(int index) const { return m_sSpeedLabels[index]; }

    // What the grid and its views ask of the main window.
    QWidget* m_F_p_HostWindow() override { return this; }
    bool m_F_b_IsFullScreen() const override { return m_bFullScreen; }
    MyLib::CPlayBack* m_F_p_GetPlayBack() override;
    void m_S_PauseCommand() override { m_S_OnPlayCommand(dud::player::kCmdPause); }
    MyLib::CPlayBack::struct_MOTION_SEARCH* m_F_p_MotionSearch() override { return &m_MotionSearch; }
    MyLib::CPBWndCtrl* m_F_p_Grid() const { return m_pGrid.get(); }

    // What tests and the other parts of the player look at.
    MyLib::CPlayBack& m_F_r_Engine() { return m_PlayBack; }
    MyLib::SYS_INFO_S* m_F_p_System() const { return m_pSystem; }
    MyLib::CEnvObj* m_F_p_Env() const { return m_pEnv; }
    MyGUI::CWzpButton* m_F_p_Button(int id) const;
    MyGUI::CGSlider* m_F_p_Slider() const { return m_pSlider; }
    MyGUI::CLabel* m_F_p_Logo() const { return m_pLogo; }
    CSpeedBtn* m_F_p_SpeedBtn() const { return m_pSpeedBtn; }
    CSpeedWnd* m_F_p_SpeedMark(int index) const { return m_pSpeedWnd[index]; }
    int m_F_n_Mode() const { return m_nMode; }
    bool m_F_b_FullScreen() const { return m_bFullScreen; }
    int m_F_n_Layout() const;
    QRect m_F_o_PreviewRect() const { return m_rcPreview; }
    QTimer* m_F_p_Timer(int id) const;
    QString m_F_s_InfoText(int index) const { return m_sInfo[index]; }
    MyLib::PB_INFO_S* m_F_p_SlotInfo(int slot) const { return m_pPBInfo[slot]; }
    MyLib::VIDEO_D_S* m_F_p_SlotVideo(int slot) const { return m_pVideo[slot]; }
    uint64_t m_F_n_WindowId() const;
    QColor m_F_o_LogoColour() const { return m_LogoColour; }
    // Recording source, language and option menus.
    void m_S_LoadBackupFolder();
    void m_S_LoadPlainFolder(const char* folder);
    void m_S_SelectFolder(const char* folder);
    void m_S_ShowAudioMenu();
    void m_S_ShowInfoMenu();
    QMenu* m_F_p_BuildAudioMenu();
    QMenu* m_F_p_BuildInfoMenu();
    void m_S_OnMenuCommand(int id);
    void m_S_OnLanguageCommand(int id);
    void m_S_ApplyDisplayFlags();
    int m_F_n_SourceMode() const { return m_nSourceMode; }
    bool m_F_b_Console() const { return m_bConsole; }
    const std::vector<std::string>& m_F_r_Roots() const { return m_vRoots; }
    const std::string& m_F_s_DbPath() const { return m_sDbPath; }
    const std::string& m_F_s_DeviceFolder() const { return m_sDeviceFolder; }
    const std::string& m_F_s_SelFolder() const { return m_sSelFolder; }
    const MyDef::st_PB_PathInfo* m_F_p_PathInfo() const { return &m_Paths; }
    bool m_F_b_DisplayFlag(int index) const { return m_bDisplayFlags[index]; }
    // Where the drag seek tick comes from (the platform's tick unless a test drives it).
    void m_S_SetTickSource(uint32_t (*tick)()) { m_pTick = tick; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MyGUI::CWzpButton* m_F_p_MakeButton(int id, const char* key, int x, int y, const char* picture);
    std::string m_F_s_Text(int id) const;
    void m_S_RestartSliderTimer(int ms);
    void m_S_SetSliderToEngine();
    void m_S_ApplySpeedIndex(int index);
    void m_S_OnMessage(quint32 kind, const QByteArray& data);
    QString m_F_s_SkinPath(const std::string& relative) const;
    void m_S_ChooseSource();
    void m_S_RefreshPaths();

    MyGUI::CPicture m_Background;
    std::array<MyGUI::CWzpButton*, 9> m_pToolBtn {};
    std::array<MyGUI::CWzpButton*, 5> m_pLayoutBtn {};
    MyGUI::CGSlider* m_pSlider = nullptr;
    uint32_t m_nLastSeekTick = 0;
    std::array<MyGUI::CWzpButton*, 6> m_pPlayBtn {};
    CSpeedBtn* m_pSpeedBtn = nullptr;
    std::array<CSpeedWnd*, dud::player::kSpeedCount> m_pSpeedWnd {};
    std::unique_ptr<MyLib::CPBWndCtrl> m_pGrid;
    bool m_bFullScreen = false;
    QPoint m_ptDrag {-1, -1};
    MyLib::CPlayBack m_PlayBack;
    double m_fSpeeds[dud::player::kSpeedCount];
    QString m_sSpeedLabels[dud::player::kSpeedCount];
    int m_nAngles[dud::player::kSpeedCount];
    int m_nSpeedIndex = 2;
    MyLib::CMyRegKey m_Reg;
    MyLib::SYS_INFO_S* m_pSystem = nullptr;
    MyLib::AUDIO_D_S* m_pAudio = nullptr;
    MyLib::PB_INFO_S* m_pPBInfo[dud::player::kSlotCount] {};
    MyLib::VIDEO_D_S* m_pVideo[dud::player::kSlotCount] {};
    MyLib::TEXT_S* m_pText[dud::player::kSlotCount] {};
    int m_nMode = dud::player::kCmdStop;
    MyGUI::CLabel* m_pLogo = nullptr;
    QColor m_LogoColour;
    std::array<MyLib::clsTWnd2, 5> m_InfoWnd;
    QString m_sInfo[5];
    bool m_bDisplayFlags[4] = {true, true, true, true};
    MyLib::CPlayBack::struct_MOTION_SEARCH m_MotionSearch {-1, nullptr, false, 0, 0, 0};
    MyLib::CEnvObj* m_pEnv;
    QRect m_rcPreview;
    QTimer* m_pSliderTimer;
    QTimer* m_pInfoTimer;
    uint32_t (*m_pTick)() = nullptr;
    std::unique_ptr<dud::platform::MessageEndpoint> m_pEndpoint;
    std::vector<std::string> m_vRoots;
    MyDef::st_PB_PathInfo m_Paths {&m_vRoots, nullptr, nullptr};
    std::string m_sDbPath;
    std::string m_sDeviceFolder;
    std::string m_sSelFolder;
    bool m_bConsole = false;
    int m_nSourceMode = 2;
    std::vector<std::string> m_vLangNames;
    std::unique_ptr<QMenu> m_pPopup;
};
