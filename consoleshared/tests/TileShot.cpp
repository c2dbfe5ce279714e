// Draws a wall of six tiles, one with a solid YV12 picture through the renderer and five with
// the connection-state pictures, and saves a grab of the real window. For the documentation:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb TileShot <skin folder> <out.png>
#include <testsupport/TestDivCtrl.h>
#include <testsupport/TestWndView.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CWndDivCtrl_Base.h>
#include <consoleshared/CWndDivManagerBase.h>

#include <common/CRender.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    // A private configuration folder and shared-memory namespace: never a running console's.
    QTemporaryDir scratch;
    setenv("XDG_CONFIG_HOME", scratch.path().toLocal8Bit().constData(), 1);
    setenv("DUD_NAMESPACE", "tileshot", 1);
    // The documentation's picture shows the OpenGL path, which Xvfb's software renderer would not get.
    setenv("DUD_RENDER_PATH", "opengl", 0);
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: TileShot <skin folder> <out.png>\n");
        return 2;
    }
    const QString skin = QString::fromLocal8Bit(argv[1]) + "/";
    CEnvObj& env = CAppEnv::s_objEnv;
    for (int i = 0; i < CEnvObj::vs_nStateImages; ++i)
        env.pm_pImgConnectStat[i] = std::make_unique<QImage>(skin + QString::fromUtf16(CPreDef::s_sConnectStatImgFileName[i]));

    TestDivManager manager;
    TestDivCtrl division(&manager);
    division.resize(3 * 320, 2 * 240);
    std::vector<TestWndView*> views;
    const char* names[6] = {"Lobby (live)", "Gate", "Car park", "Store", "Loading bay", "Office"};
    for (int i = 0; i < 6; ++i) {
        auto* view = new TestWndView;
        stDef_WndView_InitInfo info{&manager, &division, i};
        view->m_F_n_Init(info);
        view->setGeometry((i % 3) * 320, (i / 3) * 240, 320, 240);
        view->m_S_SetCamInfo(stDef_WndView_CamInfo{0, i, QString::fromUtf8(names[i])});
        views.push_back(view);
    }
    manager.m_F_p_SetFocusViewCH(views[0]);

    // A 640 x 360 decoded picture of one colour (Y 110, U 190, V 70), as the decoder writes it.
    const int w = 640, h = 360;
    std::vector<uint8_t> record(sizeof(CShmDecVideo::st_VideoDecInfo) + size_t(w) * h * 3 / 2);
    auto* picture = reinterpret_cast<CShmDecVideo::st_VideoDecInfo*>(record.data());
    picture->nFrameTime = 1;
    picture->stBmpInfo.biWidth = w;
    picture->stBmpInfo.biHeight = h;
    picture->stBmpInfo.biBitCount = 12;
    picture->stBmpInfo.biCompression = CShmDecVideo::vs_nFourccYV12;
    uint8_t* pixels = record.data() + sizeof *picture;
    std::fill_n(pixels, w * h, 110);
    std::fill_n(pixels + w * h, w * h / 4, 70);            // V
    std::fill_n(pixels + w * h + w * h / 4, w * h / 4, 190);  // U
    const RECT all{};
    const dud::common::LivePicture live = CShmDecVideo::s_F_o_Live(picture, int(record.size() - sizeof *picture));
    views[0]->m_F_p_GetDisplay()->m_S_DrawVideo(live, all);
    const int states[5] = {1, 3, 4, 5, 6};
    for (int i = 0; i < 5; ++i)
        views[i + 1]->m_F_p_GetDisplay()->m_S_DrawImg(env.pm_pImgConnectStat[states[i]].get());

    division.show();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 800) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    const QImage shot = division.screen()->grabWindow(division.winId()).toImage();
    const bool saved = shot.save(QString::fromLocal8Bit(argv[2]));
    std::printf("%s through %s\n", saved ? "saved" : "not saved",
                CRender::vm_nCanUseDD7.load() ? "OpenGL" : "QPainter");
    for (TestWndView* view : views) {
        CCMS_WndView_Base* holder = view;
        view->m_S_DeleteSelf(&holder);
    }
    return saved ? 0 : 1;
}
