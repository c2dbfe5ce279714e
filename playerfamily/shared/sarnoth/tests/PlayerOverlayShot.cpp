// The on-screen texts of the player family over pictures drawn through the renderer: a play pane
// with its five text windows (date and time, camera, record-kind letter, text line, "No Video" in
// the large font), a live pane with the event overlay in its yellow phase, and a strip of the
// standalone player's opaque information windows. Saves a grab of the real window. For the
// documentation:
//   tests/support/scripts/xvfb-run.sh 1024x768x24 env QT_QPA_PLATFORM=xcb PlayerOverlayShot <out.png>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/CTEventWnd.h>
#include <sarnoth/LangText.h>

#include <oskavel/clsTWnd.h>

#include <testsupport/RenderTestKit.h>

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace MyLib;

namespace {

constexpr COLORREF kPaneYellow = 0x46F9FF; // RGB(255, 249, 70)
constexpr COLORREF kTextGreen = 0x01FF01;
constexpr COLORREF kNoVideoRed = 0x0000FF;

// A YV12 picture with bright and dark areas under every text: vertical bands of light and shade
// over a ramp, tinted by (u, v).
dud::test::Yv12Picture bandedPicture(int w, int h, int bandWidth, uint8_t u, uint8_t v) {
    dud::test::Yv12Picture picture(w, h, 128, u, v);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const bool light = (col / bandWidth) % 2 == 0;
            picture.bits[size_t(row) * w + col] = uint8_t((light ? 200 : 30) + row * 30 / h);
        }
    return picture;
}

} // namespace

int main(int argc, char** argv) {
    // A private configuration folder and shared-memory namespace: never a running player's.
    QTemporaryDir scratch;
    setenv("XDG_CONFIG_HOME", scratch.path().toLocal8Bit().constData(), 1);
    setenv("DUD_NAMESPACE", "overlayshot", 1);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: PlayerOverlayShot <out.png>\n");
        return 2;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Player overlays"));
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(32, 32, 32));
    window.setPalette(dark);
    window.setAutoFillBackground(true);
    window.resize(990, 360);

    // The play pane and the live pane, each stretching its picture over the whole pane.
    const auto playPicture = bandedPicture(640, 360, 48, 150, 110);
    const auto livePicture = bandedPicture(640, 360, 96, 100, 160);
    dud::test::PaintTarget playPane, livePane;
    playPane.setParent(&window);
    livePane.setParent(&window);
    playPane.setGeometry(10, 10, 480, 300);
    livePane.setGeometry(500, 10, 480, 300);
    playPane.request(playPicture.header, playPicture.bits.data(), true, true);
    livePane.request(livePicture.header, livePicture.bits.data(), true, true);
    window.show();
    // The renderer's OpenGL child joins a pane at its first draw; overlays made afterwards lie above it.
    if (!dud::test::waitExposed(window))
        return 1;
    dud::test::pumpEvents(400);

    std::array<clsTWnd, 5> texts;
    const QFont large = g_F_o_OverlayFont(48);
    const struct {
        const char* text;
        COLORREF colour;
        int x, y;
        const QFont* font;
    } kPane[5] = {
        {"2025/03/14 09:26:53", kPaneYellow, 2, 2, nullptr},
        {"C01 Gate", kPaneYellow, 2, 20, nullptr},
        {"R", kPaneYellow, -15, 2, nullptr},
        {"Gate 1: card 4711 accepted", kTextGreen, 2, 40, nullptr},
        {"No Video", kNoVideoRed, 0, 0, &large},
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i].m_F_n_Init(kPane[i].x, kPane[i].y, kPane[i].x, kPane[i].y, &playPane);
        texts[i].m_F_n_ShowString(kPane[i].text, 1, kPane[i].colour, 0, 0, true, kPane[i].font);
        if (i == 4)
            texts[i].m_S_SyncMoveCenter();
        else
            texts[i].m_S_SyncMove(kPane[i].x, kPane[i].y, 0, 0);
    }

    // The live pane's camera has motion; the texts come from the built-in English document.
    CEnvObj env;
    if (env.m_F_n_Init(true) != 1 || !gLib_F_b_GetLangXml(10000, &env.m_F_p_GetLangXml()->m_F_r_Xml()))
        return 1;
    env.m_F_p_GetShmSystem()->ShowEvent = 1;
    CAM_INFO_S* camera = env.m_F_p_GetShmCamInfo(0, true);
    if (!camera)
        return 1;
    camera->CamNo = 0;
    camera->CamEnabled = 1;
    camera->AlarmFlags[0] = 1;
    CTEventWnd event;
    if (event.m_F_n_Init(&livePane, &env) != 1)
        return 1;
    event.m_S_SetCamId(camera);
    event.m_F_n_ShowString(false, true);

    // The standalone player's information windows under the panes.
    std::array<clsTWnd2, 5> info;
    const char* const kInfo[5] = {"Clock", "09:26:53", "Play Time", "00:04:17", "Playing"};
    for (size_t i = 0; i < info.size(); ++i) {
        const int left = 10 + int(i) * 110;
        info[i].m_F_n_Init(left, 320, left + 100, 340, &window, 0x303030);
        info[i].m_F_n_ShowString(kInfo[i], int(std::strlen(kInfo[i])), i % 2 ? kPaneYellow : 0xFFFFFF, 4, 2,
                                 nullptr);
    }

    dud::test::pumpEvents(500);
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    const bool saved = shot.save(QString::fromLocal8Bit(argv[1]));
    std::printf("%s through %s; event text \"%s\"\n", saved ? "saved" : "not saved",
                CRender::vm_nCanUseDD7.load() ? "OpenGL" : "QPainter", event.m_F_s_GetText().toUtf8().constData());
    dud::test::keepMesaLoaded();
    return saved ? 0 : 1;
}
