/*
 * Runs the window of a recording player: it builds a skinned control surface, feeds commands to a
 * playback engine and shows the engine's state. Construction prepares shared state and the engine;
 * m_S_InitWindow must follow, since it creates the slider, buttons, views and text boxes. Clicks
 * pass through OnCommand, and play commands end in m_S_OnPlayCommand, which sets the engine, the
 * timers and the enabled buttons together. Command text from other processes arrives at
 * m_S_OnMessage and leads through m_S_StartPlay to the same place. m_nMode and m_nSpeedIndex carry
 * the chosen direction and speed between these steps.
 */
#include "CPBMainWnd.h"
#include "SearchCommands.h"

#include "CPBRender.h"
#include "CPBWndCtrl.h"
#include "CPBWndView.h"
#include "CSpeedBtn.h"
#include "PlayCommandLine.h"
#include "PlayerNotifier.h"

#include <corvanel/PlaybackNotify.h>

#include <common/WindowPlacement.h>

#include <oskavel/IniFile.h>
#include <oskavel/MyFunc.h>
#include <platform/LeadingNumber.h>
#include <platform/Process.h>
#include <platform/Tick.h>
#include <platform/WindowMessages.h>
#include <quessen/Quessen.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/GlobalFunc.h>
#include <sarnoth/ShareRecords.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <cstring>
#include <unistd.h>

namespace dud::player {

namespace {
// Panes per layout button, in button order, used for the tool tips. m_S_StartPlay asks the grid
// for its own counts instead, so a change to the layouts has to be made in both places.
const int kPaneCounts[] = {1, 4, 6, 9, 16};
constexpr MyLib::COLORREF kInfoColour = 0xFDFFFF;
constexpr int kInfoCount = 5;
} // namespace

// Picks the first layout with room for count panes, so paneCounts must ascend. With 1, 4, 6, 9, 16
// a count of 5 gives index 2 (six panes). A count beyond the largest gives the last layout, and
// the caller must pass at least one layout or the result is -1.
int layoutForCount(int count, const int* paneCounts, int layouts) {
    for (int i = 0; i < layouts; ++i)
        if (paneCounts[i] >= count)
            return i;
    return layouts - 1;
}

float readSettingFloat(const std::string& text) { return float(platform::leadingDecimal(text)); }

} // namespace dud::player

using namespace dud::player;

// The player's icon and cursors live in a static library: register them before first use.
static void initPlayerResources() { Q_INIT_RESOURCE(player); }

// Sets up everything that does not depend on the skin. env may be null: m_pSystem then stays null,
// which is why later code tests it before each use.
CPBMainWnd::CPBMainWnd(MyLib::CEnvObj* env, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_pEnv(env) {
    // The helper is defined outside the namespace because Q_INIT_RESOURCE cannot be used inside
    // one.
    initPlayerResources();
    setWindowTitle(QStringLiteral("Player"));
    // Qt no longer clears the window before painting, so paintEvent has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // 1. the speed table; the dial runs clockwise from x1/4 at the bottom.
    static const double speeds[kSpeedCount] = {0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0};
    static const char* labels[kSpeedCount] = {"x1/4", "x1/2", "x1", "x2", "x4", "x8", "x16", "x32"};
    // Degrees clockwise with 0 at the top, 45 apart, in the same order as the speeds: x4 is at 0
    // and x1/4 at 180. m_S_SetSpeedByAngle turns a dial angle back into an index using these
    // centres.
    static const int angles[kSpeedCount] = {180, 225, 270, 315, 0, 45, 90, 135};
    for (int i = 0; i < kSpeedCount; ++i) {
        m_fSpeeds[i] = speeds[i];
        m_sSpeedLabels[i] = QString::fromLatin1(labels[i]);
        m_nAngles[i] = angles[i];
    }
    m_pSystem = env ? env->m_F_p_GetShmSystem() : nullptr;
    // 2.
    if (m_pSystem) {
        m_pSystem->PlayCount = 0;
        for (int32_t& secs : m_pSystem->MaxPlaySecs)
            secs = 90000;
    }
    // 3.
    m_S_ChooseSource();
    // 4.
    if (env) {
        m_pAudio = env->m_F_p_GetShmAudioDec(true);
        m_PlayBack.m_S_SetSysInfo(env, &m_Paths);
    }
    m_PlayBack.m_S_SetPorts(m_PlayBack.m_F_r_Sources(), std::make_shared<PlayerNotifier>(this), nullptr);
    // 5. the grid object; its window comes with the skin.
    m_pGrid = std::make_unique<MyLib::CPBWndCtrl>(env);
    // 6. the stand-by picture.
    if (env) {
        if (MyLib::BMP_INFO_S* standBy = env->m_F_p_GetShmBMP(6, true)) {
            // These four fields must agree: 100 pixels of 3 bytes make a 300 byte row, already a
            // multiple of four and so without padding, and 100 rows make 30000 bytes.
            standBy->Bih.biWidth = 100;
            standBy->Bih.biHeight = 100;
            standBy->Bih.biBitCount = 24;
            standBy->Bih.biSizeImage = 30000;
        }
        // 8.
        for (int slot = 0; slot < kSlotCount; ++slot)
            m_pPBInfo[slot] = env->m_F_p_GetPBShmCamInfo(slot, true);
    }
    if (m_pSystem) {
        // 9 - 12.
        m_pSystem->ViewByScale = m_Reg.m_F_n_ReadDWORD("System", "ViewByScale", 1) != 0;
        // Fills with the character '1', not the number 1. No terminator is written, so the field
        // is an array of flags and not a C string.
        std::memset(m_pSystem->CamMask, '1', sizeof m_pSystem->CamMask);
        if (m_pSystem->DeviceId == 0)
            m_pSystem->DeviceId = MyLib::g_F_n_MAC_To_KIRV(MyLib::g_F_s_GetMacAddress().c_str());
        // The name comes from the first source that has one: the value already in the block, then
        // the setting, then the system's host name.
        if (m_pSystem->HostName[0] == 0) {
            const std::string name = m_Reg.m_F_s_ReadSZ("System", "HostName", "");
            std::strncpy(m_pSystem->HostName, name.c_str(), sizeof m_pSystem->HostName - 1);
            if (m_pSystem->HostName[0] == 0)
                gethostname(m_pSystem->HostName, sizeof m_pSystem->HostName - 1);
            // Neither strncpy nor gethostname promises a terminator when the name is cut, and the
            // loop below runs until it finds a zero.
            m_pSystem->HostName[sizeof m_pSystem->HostName - 1] = 0;
            // The name reaches snapshot file names: no separators, no "..".
            for (char* c = m_pSystem->HostName; *c; ++c) {
                // Looking at c[1] is within bounds because the terminator follows the last
                // character. "a..b/c" becomes "a__b_c", while a single dot, as in "pc.local",
                // stays.
                if (c[0] == '.' && c[1] == '.')
                    c[0] = c[1] = '_';
                else if (*c == '/' || *c == '\\')
                    *c = '_';
            }
        }
    }

    // Polls the engine's position for the slider. It is only created here; m_S_RestartSliderTimer
    // starts it.
    m_pSliderTimer = new QTimer(this);
    m_pSliderTimer->setObjectName(QStringLiteral("timer1000"));
    connect(m_pSliderTimer, &QTimer::timeout, this, [this] { m_S_SetSliderToEngine(); });
    m_pInfoTimer = new QTimer(this);
    m_pInfoTimer->setObjectName(QStringLiteral("timer1001"));
    // Stopping first and starting again at 1000 ms lets callers use a short first interval, such
    // as 1 or 10 ms, for a quick first refresh that then settles to once a second.
    connect(m_pInfoTimer, &QTimer::timeout, this, [this] {
        m_pInfoTimer->stop();
        m_S_ShowInfoText();
        m_pInfoTimer->start(1000);
    });
    resize(1024, 768);
    // 1024 x 768 at the top-left of its display, or the whole display in full screen.
    dud::common::keepFixed(this, dud::common::Fixed::SizeAndPlace);
}

// Timers stop first so that nothing polls the engine, then playback stops, and only then do the
// grid and its views go.
CPBMainWnd::~CPBMainWnd() {
    m_pSliderTimer->stop();
    m_pInfoTimer->stop();
    m_PlayBack.m_S_SetControl(MyLib::CPlayBack::PBC_STOP, nullptr);
    m_pGrid.reset();
    // The token is cleared only while it still names this window. If another instance has stored
    // its own since, that one must stay. The comparison uses the low 32 bits of the id.
    if (m_pSystem && m_pEndpoint && dud::sarnoth::mainWnd(*m_pSystem) == uint32_t(m_pEndpoint->id()))
        dud::sarnoth::setWindowToken(*m_pSystem, 0);
}

MyLib::CPlayBack* CPBMainWnd::m_F_p_GetPlayBack() { return &m_PlayBack; }

int CPBMainWnd::m_F_n_Layout() const { return m_pGrid->m_F_n_GetCurLayout(); }

uint64_t CPBMainWnd::m_F_n_WindowId() const { return m_pEndpoint ? m_pEndpoint->id() : 0; }

// Skin files write paths with backslashes. "skin_pb\logo.bmp" becomes "skin_pb/logo.bmp" below the
// player folder.
QString CPBMainWnd::m_F_s_SkinPath(const std::string& relative) const {
    std::string path = relative;
    std::replace(path.begin(), path.end(), '\\', '/');
    return QString::fromStdString(playerFolder() + "/" + path);
}

// Gives an empty string when there is no environment to load texts from.
std::string CPBMainWnd::m_F_s_Text(int id) const {
    std::string text;
    if (m_pEnv)
        m_pEnv->m_F_n_LoadString(id, text, nullptr, nullptr);
    return text;
}

// Maps a timer id to its object, or null for an id that is neither of the two.
QTimer* CPBMainWnd::m_F_p_Timer(int id) const {
    return id == kTimerSlider ? m_pSliderTimer : id == kTimerInfo ? m_pInfoTimer : nullptr;
}

// Second stage of construction, to be run once because it creates child widgets. m_S_LoadSkin has
// to come before the slider calls further down, since it creates m_pSlider.
void CPBMainWnd::m_S_InitWindow() {
    setWindowIcon(QIcon(QStringLiteral(":/icon/128")));
    m_pEndpoint = std::make_unique<dud::platform::MessageEndpoint>();
    if (m_pEndpoint->listen()) {
        // The slot is connected before the token is published below, so a sender that finds the
        // window through the token finds a receiver too. If listen fails, no token is published
        // and the player runs without outside commands.
        connect(m_pEndpoint.get(), &dud::platform::MessageEndpoint::messageReceived, this,
                &CPBMainWnd::m_S_OnMessage);
        if (m_pSystem)
            dud::sarnoth::setWindowToken(*m_pSystem, m_pEndpoint->id());
    }
    m_S_LoadSkin();
    const dud::oskavel::IniFile skin(playerFolder() + "/skin_pb/skin.ini");
    const int x = skin.intValue("Main", "preview_x", 971), y = skin.intValue("Main", "preview_y", 635);
    m_rcPreview = QRect(x, y, skin.intValue("Main", "preview_cx", 1), skin.intValue("Main", "preview_cy", 1));
    // A RECT's right and bottom lie one past the last pixel, whereas QRect::right() is left +
    // width - 1. Adding the width avoids losing a pixel: left 10 and width 5 give 15, not 14.
    RECT preview {m_rcPreview.left(), m_rcPreview.top(), m_rcPreview.left() + m_rcPreview.width(),
                  m_rcPreview.top() + m_rcPreview.height()};
    m_pGrid->m_F_b_Create(preview, this);
    m_pGrid->m_S_SetViewCount(kSlotCount);
    m_pGrid->m_S_CreateViews();
    // Layouts are counted from zero, so this is the fifth and last, the one whose button is
    // labelled with 16 panes.
    m_pGrid->m_S_SetLayout(4);
    // The slider uses the engine's own range, so positions pass between the two without scaling.
    m_pSlider->setRange(0, m_PlayBack.m_F_n_GetMaxSlider());
    m_pSlider->SetMsgHWND(this);
    struct InfoPlace {
        const char* xKey;
        const char* yKey;
        int below;
    };
    // The order must match m_sInfo as filled by m_S_ShowInfoText: a caption with its time 20
    // pixels below, twice, then the state line. Both lines of a pair share one skin position.
    const InfoPlace places[kInfoCount] = {{"curtime_x", "curtime_y", 0}, {"curtime_x", "curtime_y", 20},
                                          {"pbtime_x", "pbtime_y", 0},   {"pbtime_x", "pbtime_y", 20},
                                          {"pbstate_x", "pbstate_y", 0}};
    for (int i = 0; i < kInfoCount; ++i) {
        const int left = skin.intValue("infownd", places[i].xKey, 971);
        const int top = skin.intValue("infownd", places[i].yKey, 635) + places[i].below;
        m_InfoWnd[size_t(i)].m_F_n_Init(left, top, left + 165, top + 20, this, 0);
    }
    m_pSlider->setEnabled(true);
    m_S_SetButtonState(0);
    // Shows the first texts almost at once; the timer's handler then moves to its one second beat.
    m_pInfoTimer->start(1);
}

// Builds one skin button. For the key "exit" the skin entries are exit_x, exit_y and exit for the
// picture; the x, y and picture arguments are only fallbacks. Qt's parent link owns the button,
// and its click goes to OnCommand with the id.
MyGUI::CWzpButton* CPBMainWnd::m_F_p_MakeButton(int id, const char* key, int x, int y, const char* picture) {
    const dud::oskavel::IniFile skin(playerFolder() + "/skin_pb/skin.ini");
    auto* button = new MyGUI::CWzpButton(this);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setGeometry(skin.intValue("Main", std::string(key) + "_x", x), skin.intValue("Main", std::string(key) + "_y", y),
                        1, 1);
    const QString file = m_F_s_SkinPath(skin.value("Main", key, picture));
    // A missing picture leaves the button without a face (and without an error box per button).
    if (QFile::exists(file))
        button->SetButtonImage(file, QColor(255, 255, 255), false, 0, false);
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    button->show();
    return button;
}

// Finds a button by its offset within one of three id ranges, so the ids inside each range must
// stay consecutive and in array order. Other ids, the speed dial's and the slider's among them,
// give null.
MyGUI::CWzpButton* CPBMainWnd::m_F_p_Button(int id) const {
    if (id >= kCmdLayout1 && id <= kCmdLayout16)
        return m_pLayoutBtn[size_t(id - kCmdLayout1)];
    if (id >= kCmdExit && id <= kCmdInfo)
        return m_pToolBtn[size_t(id - kCmdExit)];
    if (id >= kCmdPrevious && id <= kCmdNext)
        return m_pPlayBtn[size_t(id - kCmdPrevious)];
    return nullptr;
}

// Creates the child widgets from skin.ini, with a built-in default for every entry. Pictures are
// checked for existence first, so a partial skin still yields working controls.
void CPBMainWnd::m_S_LoadSkin() {
    const dud::oskavel::IniFile skin(playerFolder() + "/skin_pb/skin.ini");
    const QString background = m_F_s_SkinPath(skin.value("Main", "bg", "mainplay.bmp"));
    m_Background.Load(background, true);

    m_pLogo = new MyGUI::CLabel(this);
    m_pLogo->setObjectName(QStringLiteral("logo%1").arg(kLogoId));
    const int lx = skin.intValue("Main", "logo_x", 826), ly = skin.intValue("Main", "logo_y", 15);
    m_pLogo->setGeometry(lx, ly, skin.intValue("Main", "logo_cx", 185), skin.intValue("Main", "logo_cy", 43));
    // The double remainder brings any number into 0 to 255, as QColor requires: 300 gives 44, and
    // -1 gives 255, where a single % would leave -1.
    auto component = [&](const char* key) { return ((skin.intValue("Main", key, 255) % 256) + 256) % 256; };
    m_LogoColour = QColor(component("logo_r"), component("logo_g"), component("logo_b"));
    const QString logo = m_F_s_SkinPath(skin.value("Main", "logo", "skin_pb\\logo.bmp"));
    // A default QSize is -1 by -1, so a missing logo file falls into the test below and the label
    // shrinks to nothing.
    QSize logoSize;
    if (QFile::exists(logo)) {
        m_pLogo->m_S_LoadBitmap(logo, true, m_LogoColour);
        m_pLogo->m_S_GetBitmapSize(logoSize);
    }
    if (logoSize.width() <= 0 || logoSize.height() <= 0)
        m_pLogo->setGeometry(0, 0, 0, 0);
    m_pLogo->show();

    struct ButtonPlace {
        int id;
        const char* key;
        int x, y;
        const char* picture;
    };
    // Table order is creation order, which in Qt also decides the stacking of siblings and the
    // default tab order. The loop creates the slider when it reaches kCmdPrevious, so that entry
    // must stay.
    static const ButtonPlace buttons[] = {
        {kCmdExit, "exit", 971, 660, "skin_pb\\exit.bmp"},
        {kCmdMinimize, "minimize", 971, 660, "skin_pb\\minimize.bmp"},
        {kCmdLayout1, "quad1", 957, 343, "skin_pb\\quad1.bmp"},
        {kCmdLayout4, "quad4", 957, 343, "skin_pb\\quad4.bmp"},
        {kCmdLayout6, "quad6", 957, 343, "skin_pb\\quad6.bmp"},
        {kCmdLayout9, "quad9", 957, 343, "skin_pb\\quad9.bmp"},
        {kCmdLayout16, "quad16", 957, 343, "skin_pb\\quad16.bmp"},
        {kCmdFullScreen, "fullscreen", 957, 343, "skin_pb\\fullscreen.bmp"},
        {kCmdPrevious, "pre", 957, 343, "skin_pb\\pre.bmp"},
        {kCmdBack, "back", 957, 343, "skin_pb\\back.bmp"},
        {kCmdStop, "stop", 957, 343, "skin_pb\\stop.bmp"},
        {kCmdPause, "pause", 957, 343, "skin_pb\\pause.bmp"},
        {kCmdPlay, "play", 957, 343, "skin_pb\\play.bmp"},
        {kCmdNext, "next", 957, 343, "skin_pb\\next.bmp"},
        {kCmdSearch, "search", 957, 343, "skin_pb\\search.bmp"},
        {kCmdSnapshot, "snapshot", 957, 343, "skin_pb\\snapshot.bmp"},
        {kCmdBackup, "backup", 957, 343, "skin_pb\\backup.bmp"},
        {kCmdConvert, "convert", 957, 343, "skin_pb\\convert.bmp"},
        {kCmdMute, "mute", 957, 343, "skin_pb\\mute.bmp"},
        {kCmdInfo, "infoset", 957, 343, "skin_pb\\infoset.bmp"},
    };
    for (const ButtonPlace& b : buttons) {
        if (b.id == kCmdPrevious) {
            // The slider lies between the full-screen and the previous button.
            m_pSlider = new MyGUI::CGSlider(Qt::Horizontal, this);
            m_pSlider->setObjectName(QStringLiteral("slider%1").arg(kCmdSlider));
            const int sx = skin.intValue("Main", "slider_x", 957), sy = skin.intValue("Main", "slider_y", 343);
            m_pSlider->setGeometry(sx, sy, skin.intValue("Main", "slider_cx", 1), skin.intValue("Main", "slider_cy", 1));
            m_pSlider->setTickPosition(QSlider::NoTicks);
            m_pSlider->SetMsgHWND(this);
            const QString bg = m_F_s_SkinPath(skin.value("Main", "slider_bg", "skin_pb\\slider_bg.bmp"));
            const QString thumb = m_F_s_SkinPath(skin.value("Main", "slider_thumb", "skin_pb\\slider_thumb.bmp"));
            if (QFile::exists(bg))
                m_pSlider->SetBkImg(bg);
            if (QFile::exists(thumb))
                m_pSlider->SetThumbImg(thumb);
            m_pSlider->show();
        }
        MyGUI::CWzpButton* button = m_F_p_MakeButton(b.id, b.key, b.x, b.y, b.picture);
        // The ranges mirror those in m_F_p_Button. Whatever is left is taken as a play button, so
        // a new id outside all three ranges would produce a wrong index here.
        if (b.id >= kCmdLayout1 && b.id <= kCmdLayout16)
            m_pLayoutBtn[size_t(b.id - kCmdLayout1)] = button;
        else if (b.id >= kCmdExit && b.id <= kCmdInfo)
            m_pToolBtn[size_t(b.id - kCmdExit)] = button;
        else
            m_pPlayBtn[size_t(b.id - kCmdPrevious)] = button;
    }
    // The speed dial and its eight marks.
    m_pSpeedBtn = new CSpeedBtn(this, {[this] { return m_nSpeedIndex; },
                                       [this](int degrees) { m_S_SetSpeedByAngle(degrees); },
                                       [this](short delta) { m_S_StepSpeed(delta); },
                                       [this] { m_S_ApplySpeedChange(); }, [this] { return m_F_n_Tick(); }});
    m_pSpeedBtn->setObjectName(QStringLiteral("button%1").arg(kCmdSpeed));
    m_pSpeedBtn->move(skin.intValue("Main", "speedbtn_x", 957), skin.intValue("Main", "speedbtn_y", 343));
    m_pSpeedBtn->resize(1, 1);
    const QString dial = m_F_s_SkinPath(skin.value("Main", "speedbtn", "skin_pb\\speedbtn.bmp"));
    if (QFile::exists(dial))
        m_pSpeedBtn->SetButtonImage(dial, QColor(255, 255, 255), true, m_nAngles[m_nSpeedIndex], true);
    m_pSpeedBtn->show();
    m_pSpeedBtn->m_S_StartWheelTimer();
    for (int i = 0; i < kSpeedCount; ++i) {
        // Each mark has its own position keys, for example speedwnd0_x and speedwnd0_y for x1/4.
        const std::string key = "speedwnd" + std::to_string(i);
        m_pSpeedWnd[size_t(i)] = new CSpeedWnd(this);
        m_pSpeedWnd[size_t(i)]->Create(QRect(skin.intValue("Main", key + "_x", 957), skin.intValue("Main", key + "_y", 343),
                                             10, 10),
                                       i);
    }
    // Tool tips are set through m_F_p_Button, so the button arrays have to be filled by now.
    m_S_LoadToolTips();
    m_S_ShowSpeedMarks();
}

// Loads the tips by text id. Layout buttons get their pane count before a shared word. The tips
// for previous and next set here are replaced by m_S_StartPlay according to the number of cameras.
void CPBMainWnd::m_S_LoadToolTips() {
    struct Tip {
        int id;
        int text;
    };
    static const Tip tips[] = {{kCmdExit, 2049},  {kCmdMinimize, 2056}, {kCmdFullScreen, 2102}, {kCmdSearch, 2083},
                               {kCmdSnapshot, 2125}, {kCmdBackup, 2142}, {kCmdConvert, 2143},   {kCmdMute, 2144},
                               {kCmdInfo, 2145},  {kCmdPrevious, 2500}, {kCmdBack, 2501},      {kCmdStop, 2502},
                               {kCmdPause, 2503}, {kCmdPlay, 2504},     {kCmdNext, 2505}};
    for (const Tip& t : tips)
        if (MyGUI::CWzpButton* b = m_F_p_Button(t.id))
            b->SetToolTipText(QString::fromStdString(m_F_s_Text(t.text)));
    const QString panes = QString::fromStdString(m_F_s_Text(2101));
    for (int i = 0; i < 5; ++i)
        if (m_pLayoutBtn[size_t(i)])
            m_pLayoutBtn[size_t(i)]->SetToolTipText(QStringLiteral("%1 %2").arg(kPaneCounts[i]).arg(panes));
}

// Rebuilds and shows the five text lines, or blanks them in full screen. Besides the timer, the
// play commands, the speed dial and window moves call it so that a change shows without waiting
// for the next second.
void CPBMainWnd::m_S_ShowInfoText() {
    if (m_bFullScreen) {
        for (int i = 0; i < kInfoCount; ++i) {
            m_sInfo[i].clear();
            m_InfoWnd[size_t(i)].m_F_n_ShowString("", 1, kInfoColour, 0, 0, nullptr);
        }
        return;
    }
    auto format = [](const SYSTEMTIME& t) {
        return QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                 t.wSecond);
    };
    m_sInfo[0] = QString::fromStdString(m_F_s_Text(2161));
    m_sInfo[1] = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    m_sInfo[2] = QString::fromStdString(m_F_s_Text(2162));
    const uint64_t playTime = m_PlayBack.m_F_n_GetPlayTime();
    // A play time of 0 means nothing is loaded. The dashes have the same 19 characters as a
    // formatted time.
    if (playTime == 0) {
        m_sInfo[3] = QStringLiteral("----/--/-- --:--:--");
    } else {
        SYSTEMTIME t;
        MyLib::g_S_ChangeTimeType(playTime, t, m_pSystem ? &m_pSystem->TimeZone : nullptr);
        m_sInfo[3] = format(t);
    }
    const int state = m_PlayBack.m_F_n_GetCurState();
    int stateText = 0;
    switch (state) {
    case MyLib::CPlayBack::PBC_BACK: stateText = 2501; break;
    case MyLib::CPlayBack::PBC_PLAY: stateText = 2504; break;
    case MyLib::CPlayBack::PBC_PAUSE: stateText = 2503; break;
    case MyLib::CPlayBack::PBC_STOP: stateText = 2502; break;
    default: break;
    }
    QString text = stateText ? QString::fromStdString(m_F_s_Text(stateText)) : QString();
    text += QStringLiteral("    ");
    // While running, the label shows the speed the engine reports; otherwise it shows the dial's
    // choice, which the next play command will use.
    if (state == MyLib::CPlayBack::PBC_BACK || state == MyLib::CPlayBack::PBC_PLAY) {
        const double speed = m_PlayBack.m_F_n_GetSpeed();
        // Exact comparison works here because the table holds powers of two, which floating point
        // stores without rounding. A speed that is not in the table adds no label.
        for (int i = 0; i < kSpeedCount; ++i)
            if (m_fSpeeds[i] == speed)
                text += m_sSpeedLabels[i];
    } else {
        text += m_sSpeedLabels[m_nSpeedIndex];
    }
    m_sInfo[4] = text;
    for (int i = 0; i < kInfoCount; ++i) {
        // The size passed on counts UTF-8 bytes, not characters, which matters for translated
        // texts.
        const QByteArray bytes = m_sInfo[i].toUtf8();
        m_InfoWnd[size_t(i)].m_F_n_ShowString(bytes.constData(), int(bytes.size()), kInfoColour, 0, 0, nullptr);
    }
}

// Any value but 0 shows the controls. The speed marks are not touched here; m_S_SetFullScreen
// switches them itself.
void CPBMainWnd::m_S_ShowControls(int show) {
    const bool visible = show != 0;
    for (auto* b : m_pToolBtn)
        if (b)
            b->setVisible(visible);
    for (auto* b : m_pLayoutBtn)
        if (b)
            b->setVisible(visible);
    for (auto* b : m_pPlayBtn)
        if (b)
            b->setVisible(visible);
    if (m_pSlider)
        m_pSlider->setVisible(visible);
    if (m_pSpeedBtn)
        m_pSpeedBtn->setVisible(visible);
}

// Does nothing if the mode is already set, so Escape in the normal window has no effect. The flag
// changes first because m_S_ShowInfoText and paintEvent both read it.
void CPBMainWnd::m_S_SetFullScreen(bool on) {
    if (m_bFullScreen == on)
        return;
    m_bFullScreen = on;
    if (m_pSystem)
        m_pSystem->FullScreen = on ? 1 : 0;
    if (on) {
        m_S_ShowControls(0);
        m_pInfoTimer->stop();
    } else {
        m_S_ShowControls(5);
        m_pInfoTimer->start(10);
    }
    for (CSpeedWnd* mark : m_pSpeedWnd)
        if (mark)
            mark->setVisible(!on);
    // With the flag already changed, this call blanks the texts on entering full screen and fills
    // them again on leaving.
    m_S_ShowInfoText();
    m_pGrid->m_S_SetFullScreen(on);
    update();
}

// Ends the program after resetting the shared fields. The exit is queued so that the button click
// which led here can return to the event loop before the loop ends.
void CPBMainWnd::m_S_Exit() {
    m_pInfoTimer->stop();
    m_pSliderTimer->stop();
    if (m_pSystem) {
        m_pSystem->PlayCount = 0;
        dud::sarnoth::setAudioMode(*m_pSystem, 1);
        dud::sarnoth::setWindowToken(*m_pSystem, 0);
    }
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// Single entry for buttons and menus; returns false for an id it does not know. The ranges are
// tested first and the first match wins, so they must overlap neither each other nor the single
// ids in the switch.
bool CPBMainWnd::OnCommand(int id) {
    if (id >= kCmdLayout1 && id <= kCmdLayout16) {
        m_pGrid->m_S_SetLayout(id - kCmdLayout1);
        return true;
    }
    if (id >= kCmdPrevious && id <= kCmdNext) {
        m_S_OnPlayCommand(id);
        return true;
    }
    if (id >= kCmdAudioOff && id <= kCmdSelectFolder) {
        m_S_OnMenuCommand(id);
        return true;
    }
    if (id >= kCmdLanguageFirst && id <= kCmdLanguageLast) {
        m_S_OnLanguageCommand(id);
        return true;
    }
    switch (id) {
    case kCmdExit: m_S_Exit(); return true;
    case kCmdMute: m_S_ShowAudioMenu(); return true;
    case kCmdInfo: m_S_ShowInfoMenu(); return true;
    case kCmdMinimize: showMinimized(); return true;
    // This command only enters full screen, where the buttons are hidden. Escape in keyPressEvent
    // is the way back.
    case kCmdFullScreen: m_S_SetFullScreen(true); return true;
    case kCmdSnapshot:
        gLib_S_SnapshotAll(m_pEnv, 0, m_pSystem ? &m_pSystem->TimeZone : nullptr);
        return true;
    case kCmdSearch:
    case kCmdBackup:
    case kCmdConvert: return dud::player::runSearchCommand(*this, id);
    default: return false;
    }
}

// Callers use 100 ms while playing, for a smooth thumb, and 1000 ms while stopped or paused.
void CPBMainWnd::m_S_RestartSliderTimer(int ms) {
    m_pSliderTimer->stop();
    m_pSliderTimer->start(ms);
}

// Here the slider follows the engine. The opposite direction, a drag that moves the engine, is in
// OnSliderMsg.
void CPBMainWnd::m_S_SetSliderToEngine() {
    if (m_pSlider)
        m_pSlider->setValue(m_PlayBack.m_F_n_GetSliderPos());
}

// Sends one play command to the engine and brings the timer, slider, buttons and texts in line
// with it. With nothing loaded, every command is ignored, stop included.
void CPBMainWnd::m_S_OnPlayCommand(int id) {
    if (m_PlayBack.m_F_n_GetPlayTime() == 0)
        return;   // nothing loaded yet
    switch (id) {
    case kCmdPrevious:
    case kCmdNext:
        m_PlayBack.m_S_SetControl(id == kCmdPrevious ? MyLib::CPlayBack::PBC_PRE : MyLib::CPlayBack::PBC_NEXT, nullptr);
        m_S_SetSliderToEngine();
        break;
    case kCmdBack:
    case kCmdPlay:
        // m_nMode remembers the last back, play, stop or pause, so that OnSliderMsg can resume
        // after a drag. Previous and next leave it alone.
        m_nMode = id;
        // All buttons go off around the engine call, and the set that fits the running state comes
        // back after it.
        m_S_SetButtonState(-1);
        m_S_RestartSliderTimer(100);
        m_PlayBack.m_S_SetControl(id == kCmdPlay ? MyLib::CPlayBack::PBC_PLAY : MyLib::CPlayBack::PBC_BACK,
                                  &m_fSpeeds[m_nSpeedIndex]);
        m_S_SetButtonState(id);
        break;
    case kCmdStop:
    case kCmdPause:
        m_S_RestartSliderTimer(1000);
        m_nMode = id;
        m_PlayBack.m_S_SetControl(id == kCmdStop ? MyLib::CPlayBack::PBC_STOP : MyLib::CPlayBack::PBC_PAUSE, nullptr);
        // Moves the thumb at once instead of leaving it up to a second behind, until the slower
        // timer fires.
        m_S_SetSliderToEngine();
        if (m_pSlider)
            m_pSlider->setEnabled(true);
        m_S_SetButtonState(0);
        break;
    default: return;
    }
    m_S_ShowInfoText();
}

// Enables buttons by mode. -1 turns all of them off. kCmdBack or kCmdPlay keeps the layouts, full
// screen, mute, info, stop and pause. Any other value, such as 0, kCmdStop or kCmdPause, turns all
// of them on.
void CPBMainWnd::m_S_SetButtonState(int mode) {
    auto set = [](MyGUI::CWzpButton* b, bool on) {
        if (!b)
            return;
        if (on)
            b->SetButtonEnable();
        else
            b->SetButtonDisable();
    };
    const bool none = mode == -1;
    const bool running = mode == kCmdBack || mode == kCmdPlay;
    for (auto* b : m_pLayoutBtn)
        set(b, !none);
    for (int id = kCmdExit; id <= kCmdInfo; ++id) {
        const bool keptWhileRunning = id == kCmdFullScreen || id == kCmdMute || id == kCmdInfo;
        set(m_F_p_Button(id), !none && (!running || keptWhileRunning));
    }
    for (int id = kCmdPrevious; id <= kCmdNext; ++id)
        set(m_F_p_Button(id), !none && (!running || id == kCmdStop || id == kCmdPause));
    // This method only ever enables the slider; no mode disables it.
    if (!none && !running && m_pSlider)
        m_pSlider->setEnabled(true);
}

// Handles a drag in three steps: press pauses, moves seek at a limited rate, and release seeks to
// the final place and resumes what m_nMode says was running.
void CPBMainWnd::OnSliderMsg(int code, CGSlider* slider) {
    const uint32_t now = m_F_n_Tick();
    switch (code) {
    case CGSlider::vs_nMsgPress:
        m_nLastSeekTick = now;
        // Without this the timer would pull the thumb back to the engine's position during the
        // drag.
        m_pSliderTimer->stop();
        // Goes to the engine directly. m_S_OnPlayCommand would store kCmdPause in m_nMode, and the
        // release could no longer tell that playback should go on.
        m_PlayBack.m_S_SetControl(MyLib::CPlayBack::PBC_PAUSE, nullptr);
        m_S_SetButtonState(-1);
        break;
    case CGSlider::vs_nMsgMove:
        // A drag sends many moves, so a seek goes out only when more than kSeekIntervalMs has
        // passed since the press or the last seek.
        if (dud::platform::tickElapsedMs(now, m_nLastSeekTick) > uint32_t(kSeekIntervalMs)) {
            m_nLastSeekTick = now;
            m_PlayBack.m_S_SetSliderPos(slider->value());
        }
        break;
    case CGSlider::vs_nMsgRelease:
        // Seeks without the interval test, because the last move may have been skipped and the
        // thumb's final place has to count.
        m_PlayBack.m_S_SetSliderPos(slider->value());
        if (m_nMode == kCmdPlay || m_nMode == kCmdBack) {
            m_S_RestartSliderTimer(100);
            m_PlayBack.m_S_SetControl(m_nMode == kCmdPlay ? MyLib::CPlayBack::PBC_PLAY : MyLib::CPlayBack::PBC_BACK,
                                      &m_fSpeeds[m_nSpeedIndex]);
        } else {
            m_S_RestartSliderTimer(1000);
        }
        m_S_SetButtonState(m_nMode);
        break;
    default: break;
    }
}

// The engine's reports are turned into ordinary commands, so buttons, timer and texts change just
// as they do after a click. Other codes are ignored.
void CPBMainWnd::m_S_OnPlaybackMessage(int wParam, intptr_t) {
    if (wParam == 2)
        m_S_OnPlayCommand(kCmdPause);
    else if (wParam == dud::corvanel::kPlaybackEnded)
        m_S_OnPlayCommand(kCmdStop);
}

// Receives messages sent to the endpoint. Command text is cut to 4096 bytes before parsing, a
// raise request also restores a minimised window, and other kinds are dropped.
void CPBMainWnd::m_S_OnMessage(quint32 kind, const QByteArray& data) {
    if (kind == kCommandTextMessage) {
        // The text ends at its length or at its first zero byte, whichever comes first.
        const QByteArray text = data.left(4096);
        m_S_ParseCommandLine(std::string(text.constData(), strnlen(text.constData(), size_t(text.size()))).c_str());
    } else if (kind == kRaiseMessage) {
        showNormal();
        raise();
        activateWindow();
    }
}

// Stops the current playback before looking at the text, so text that cannot be parsed leaves the
// player stopped. Playback starts only if loading produced a play time.
void CPBMainWnd::m_S_ParseCommandLine(const char* text) {
    m_S_OnPlayCommand(kCmdStop);
    PlayRequest request;
    if (!parsePlayCommandLine(text, request))
        return;
    m_S_StartPlay(request.camMask.c_str(), request.start, request.end, request.typeMask.c_str(),
                  request.secondStream);
    if (m_PlayBack.m_F_n_GetPlayTime() != 0)
        m_S_OnPlayCommand(kCmdPlay);
}

// Loads a selection. A '1' at position n of camMask selects camera n, and the selected cameras are
// packed into slots in order: "01001" puts camera 1 in slot 0 and camera 4 in slot 1. Starting
// playback is left to the caller.
void CPBMainWnd::m_S_StartPlay(const char* camMask, uint64_t start, uint64_t end, const char* typeMask,
                               bool secondStream) {
    if (!camMask || !m_pEnv)
        return;
    // Covers all slots, not just those about to be used, so that no picture of the previous
    // selection remains.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (MyLib::VIDEO_D_S* video = m_pVideo[slot] ? m_pVideo[slot] : m_pEnv->m_F_p_GetPBVideoDec(slot, false)) {
            // Cleared: no time and no size, which readers tell from a picture being rewritten.
            const dud::common::LivePicture live = dud::sarnoth::livePicture(*video);
            live.beginRewrite();
            BITMAPINFOHEADER header = live.writtenHeader();
            header.biWidth = 0;
            header.biHeight = 0;
            header.biSizeImage = 0;
            live.writeHeader(header);
        }
    }
    const std::string supportVendor = m_Reg.m_F_s_ReadSZ("System", "SupportVendor", "");
    // Reads at most 64 mask characters. The loop below also ends once all slots are taken, so
    // further cameras are left out.
    const size_t length = std::min<size_t>(std::strlen(camMask), 64);
    int used = 0;
    for (size_t camera = 0; camera < length && used < kSlotCount; ++camera) {
        if (camMask[camera] != '1')
            continue;
        // The slot is counted before its info block is tested, so a slot without a block stays
        // empty and later cameras keep their numbers.
        const int slot = used++;
        MyLib::PB_INFO_S* info = m_pPBInfo[slot];
        if (!info)
            continue;
        info->SecondStream = secondStream ? 1 : 0;
        info->Channel = int32_t(camera);
        if (!m_pVideo[slot])
            m_pVideo[slot] = m_pEnv->m_F_p_GetPBVideoDec(slot, true);
        if (!m_pText[slot])
            m_pText[slot] = m_pEnv->m_F_p_GetPBShmCamText(slot, true);
        // Reset before the early continues below; otherwise a reused slot would keep the fisheye
        // mode of the camera it held last time.
        info->Fisheye.mode = 0;
        char key[32];
        // Cameras are counted from zero with three digits, so the fifth one reads Cam004.
        std::snprintf(key, sizeof key, "Main\\Camera\\Cam%03d", int(camera));
        const unsigned long vendor = m_Reg.m_F_n_ReadDWORD(key, "VendorID", 0);
        if (MyLib::g_F_n_IsDefaultVendor(int(vendor), supportVendor) == 0)
            continue;
        const std::string cap = m_Reg.m_F_s_ReadSZ(key, "Cap", "");
        // The flag is the 23rd character, so a shorter text counts as not set. The size test must
        // come first, because it guards the index.
        if (cap.size() <= 22 || cap[22] != '1')
            continue;
        info->Fisheye.mode = 6;
        info->Fisheye.CenterX = readSettingFloat(m_Reg.m_F_s_ReadSZ(key, "CenterX", "0.0"));
        info->Fisheye.CenterY = readSettingFloat(m_Reg.m_F_s_ReadSZ(key, "CenterY", "0.0"));
        info->Fisheye.P1 = readSettingFloat(m_Reg.m_F_s_ReadSZ(key, "P1", "0.0"));
        info->Fisheye.P2 = readSettingFloat(m_Reg.m_F_s_ReadSZ(key, "P2", "0.0"));
        info->Fisheye.P3 = readSettingFloat(m_Reg.m_F_s_ReadSZ(key, "P3", "0.0"));
        info->Fisheye.P4 = readSettingFloat(m_Reg.m_F_s_ReadSZ(key, "P4", "0.0"));
    }
    // Only this selection's slots are filled and the rest stay null. m_pVideo and m_pText may
    // still hold pointers from an earlier, larger selection.
    MyLib::VIDEO_D_S* video[kSlotCount] {};
    MyLib::TEXT_S* text[kSlotCount] {};
    for (int slot = 0; slot < used; ++slot) {
        video[slot] = m_pVideo[slot];
        text[slot] = m_pText[slot];
    }
    // A null type mask becomes an empty string. The copy lives until this method returns.
    std::string types = typeMask ? typeMask : "";
    m_PlayBack.m_S_SetPlayInfo(used, m_pPBInfo, video, text, start, end, types.data(), nullptr);
    // The counts come from the grid itself, so the chosen index always matches its layouts. If
    // they are 1, 4, 6, 9 and 16, two cameras get index 1.
    int paneCounts[MyLib::CPBWndCtrl::kLayoutCount];
    for (int i = 0; i < MyLib::CPBWndCtrl::kLayoutCount; ++i)
        paneCounts[i] = int(m_pGrid->m_F_n_GetPaneCount(i));
    m_pGrid->m_S_ResetViewOrder();
    m_pGrid->m_S_SetLayout(layoutForCount(used, paneCounts, MyLib::CPBWndCtrl::kLayoutCount));
    // Previous and next have one tip for up to one camera and another for several.
    if (MyGUI::CWzpButton* b = m_F_p_Button(kCmdPrevious))
        b->SetToolTipText(QString::fromStdString(m_F_s_Text(used <= 1 ? 2500 : 2508)));
    if (MyGUI::CWzpButton* b = m_F_p_Button(kCmdNext))
        b->SetToolTipText(QString::fromStdString(m_F_s_Text(used <= 1 ? 2505 : 2509)));
    m_S_ApplyDisplayFlags();
    update();
}

// The dial and the tables here share one index through the callbacks, so both must have the same
// number of positions.
static_assert(CSpeedBtn::vs_nSpeedCount == kSpeedCount);

// Changes the selection on screen only; the engine learns of it through m_S_ApplySpeedChange or
// the next play command. index is not checked and must lie within the tables.
void CPBMainWnd::m_S_ApplySpeedIndex(int index) {
    m_nSpeedIndex = index;
    if (m_pSpeedBtn) {
        m_pSpeedBtn->SetAngle(m_nAngles[index]);
        m_pSpeedBtn->update();
    }
    m_S_ShowSpeedMarks();
}

// Turns a dial angle into the nearest speed. Each position takes the 45 whole degrees from 21
// below its centre to 23 above, so neighbours meet without gap or overlap. An angle that fits none
// leaves the speed as it is.
void CPBMainWnd::m_S_SetSpeedByAngle(int degrees) {
    for (int i = 0; i < kSpeedCount; ++i) {
        // The sector around 0 begins at 339, so larger angles are folded below zero: 350 becomes
        // -10 and selects x4, while 338 still belongs to 315 and selects x2.
        if (degrees > 338)
            degrees -= 360;
        if (m_nAngles[i] - 22 < degrees && degrees <= m_nAngles[i] + 23)
            m_S_ApplySpeedIndex(i);
    }
    m_S_ShowInfoText();
}

// Moves one position per call, however large delta is, and stops at both ends instead of wrapping
// from x32 to x1/4. A delta of 0 only refreshes the texts.
void CPBMainWnd::m_S_StepSpeed(short delta) {
    if (delta > 0 && m_nSpeedIndex < kSpeedCount - 1)
        m_S_ApplySpeedIndex(m_nSpeedIndex + 1);
    else if (delta < 0 && m_nSpeedIndex > 0)
        m_S_ApplySpeedIndex(m_nSpeedIndex - 1);
    m_S_ShowInfoText();
}

// m_pTick, when set, replaces the system tick count for both the seek limit and the speed dial.
uint32_t CPBMainWnd::m_F_n_Tick() const { return m_pTick ? m_pTick() : dud::platform::tickCountMs(); }

// The engine receives a speed only with a play or back command, so a running playback is paused
// and started again. After turning from x1 to x4, the second command passes 4.0. When paused or
// stopped nothing is needed, as the next start reads m_nSpeedIndex.
void CPBMainWnd::m_S_ApplySpeedChange() {
    const int state = m_PlayBack.m_F_n_GetCurState();
    if (state == MyLib::CPlayBack::PBC_PLAY) {
        m_S_OnPlayCommand(kCmdPause);
        m_S_OnPlayCommand(kCmdPlay);
    } else if (state == MyLib::CPlayBack::PBC_BACK) {
        m_S_OnPlayCommand(kCmdPause);
        m_S_OnPlayCommand(kCmdBack);
    }
}

// Exactly one mark is selected, the one at m_nSpeedIndex. Marks not yet created are skipped.
void CPBMainWnd::m_S_ShowSpeedMarks() {
    for (int i = 0; i < kSpeedCount; ++i) {
        if (CSpeedWnd* mark = m_pSpeedWnd[size_t(i)]) {
            mark->m_S_SetSelected(i == m_nSpeedIndex);
            mark->update();
        }
    }
}

void CPBMainWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_bFullScreen) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Black stands in when the background cannot be drawn, so that no part of the window is left
    // unpainted.
    if (!m_Background.Show(&painter, rect()))
        painter.fillRect(rect(), Qt::black);
}

// The window has no title bar, so a left press on its own surface starts a drag. m_ptDrag keeps
// the grabbed point in window coordinates, and the mouse grab keeps moves coming when the pointer
// leaves the window.
void CPBMainWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_ptDrag = event->position().toPoint();
        grabMouse();
    }
    QWidget::mousePressEvent(event);
}

void CPBMainWnd::mouseMoveEvent(QMouseEvent* event) {
    // Moves only with the left button alone and no modifier key; (-1, -1) means no drag is on.
    // Grabbed at (30, 10) with the pointer at (530, 210) on the screen, the window is asked to go
    // to (500, 200).
    if (event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && m_ptDrag != QPoint(-1, -1))
        move(event->globalPosition().toPoint() - m_ptDrag);
    QWidget::mouseMoveEvent(event);
}

void CPBMainWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Back to the value that mouseMoveEvent reads as no drag.
        m_ptDrag = QPoint(-1, -1);
        releaseMouse();
    }
    QWidget::mouseReleaseEvent(event);
}

// The views' overlay text and the info boxes are told of each move so that they can follow the
// window. Views and renderers may be missing, but m_pGrid must exist, as it does from the
// constructor on.
void CPBMainWnd::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    for (int i = 0; i < m_pGrid->m_F_n_GetViewCount(); ++i)
        if (MyLib::CPBWndView* view = m_pGrid->m_F_p_GetView(i))
            if (MyLib::CPBRender* render = view->m_F_p_GetRender())
                render->m_S_MoveOSD();
    for (auto& w : m_InfoWnd)
        w.m_F_n_SyncMove(0, 0, 0, 0);
    m_S_ShowInfoText();
}

// Escape only leaves full screen and is not passed on, so it never closes the player.
void CPBMainWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        m_S_SetFullScreen(false);
        return;
    }
    QWidget::keyPressEvent(event);
}
