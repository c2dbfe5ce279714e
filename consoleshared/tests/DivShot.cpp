// A 16-tile wall as the console shows a recorder: the main division reads the recorder's cameras
// from system.xml, picks the 16-tile layout, and its worker draws what the shared channels hold
// (decoded pictures of streaming cameras, the state pictures of the others). Saves a grab of the
// real window. For the documentation:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb DivShot <skin folder> <out.png>
#include <testsupport/TestDivCtrl.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>

#include <common/CRender.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace {

const char* kNames[16] = {"Main gate", "Lobby", "Car park east", "Car park west", "Loading bay", "Store",
                          "Office 1", "Office 2", "Corridor", "Stairs", "Roof", "Server room",
                          "Reception", "Yard", "Back door", "Canteen"};

// A decoded 640 x 360 picture: a luminance ramp under a tint of its own.
void writePicture(CShmDecVideo_DUD& picture, int index) {
    const int w = 640, h = 360;
    CShmDecVideo::st_VideoDecInfo* out = picture.m_F_p_GetWriteData();
    out->stBmpInfo = BITMAPINFOHEADER{};
    out->stBmpInfo.biWidth = w;
    out->stBmpInfo.biHeight = h;
    out->stBmpInfo.biBitCount = 12;
    out->stBmpInfo.biCompression = CShmDecVideo::vs_nFourccYV12;
    uint8_t* y = picture.m_F_p_GetPixels();
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            y[row * w + col] = uint8_t(40 + (col * 150) / w + ((row / 40 + col / 40) % 2) * 20);
    const double angle = index * 2 * 3.14159265 / 16;
    std::fill_n(y + w * h, w * h / 4, uint8_t(128 + 60 * std::cos(angle)));           // V
    std::fill_n(y + w * h + w * h / 4, w * h / 4, uint8_t(128 + 60 * std::sin(angle)));  // U
    picture.m_S_PublishFrameTime(1000 + uint64_t(index));
}

} // namespace

int main(int argc, char** argv) {
    // A private configuration folder and shared-memory namespace: never a running console's.
    QTemporaryDir scratch;
    setenv("XDG_CONFIG_HOME", scratch.path().toLocal8Bit().constData(), 1);
    setenv("DUD_NAMESPACE", "divshot", 1);
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: DivShot <skin folder> <out.png>\n");
        return 2;
    }
    CEnvObj& env = CAppEnv::s_objEnv;
    {
        std::ofstream xml(env.m_F_s_GetConfigFolder() + "system.xml");
        xml << "<root><NVR><N001 Type=\"1\">";
        for (int i = 0; i < 16; ++i)
            xml << "<C" << (i < 10 ? "00" : "0") << i << " Name=\"" << kNames[i] << "\" Enable=\"1\"/>";
        xml << "</N001></NVR></root>";
    }
    const QString skin = QString::fromLocal8Bit(argv[1]) + "/";
    for (int i = 0; i < CEnvObj::vs_nStateImages; ++i)
        env.pm_pImgConnectStat[i] = std::make_unique<QImage>(skin + QString::fromUtf16(CPreDef::s_sConnectStatImgFileName[i]));
    if (!env.m_F_p_GetShmSystem(true))
        return 1;

    // Ten cameras stream; the others connect, fail, stop or have no channel at all.
    const int states[16] = {2, 2, 2, 1, 2, 2, 5, 2, 2, 3, 2, 6, 2, 4, -1, 2};
    std::vector<std::unique_ptr<CShmEncVideo_DUD>> rings;
    std::vector<std::unique_ptr<CShmDecVideo_DUD>> pictures;
    for (int cam = 0; cam < 16; ++cam) {
        if (states[cam] < 0)
            continue;
        auto ring = std::make_unique<CShmEncVideo_DUD>(1, cam, 1, true);
        if (!ring->m_F_p_GetData())
            return 1;
        ring->m_S_SetConnectStat(states[cam]);
        rings.push_back(std::move(ring));
        if (states[cam] == 2) {
            auto picture = std::make_unique<CShmDecVideo_DUD>(1, cam, 1, true);
            writePicture(*picture, cam);
            pictures.push_back(std::move(picture));
        }
    }

    QWidget view;
    view.setWindowTitle(QStringLiteral("Division 16"));
    bool saved = false;
    {
        std::unique_ptr<TestDivManager> manager(startDivManager(view, QSize(960, 620)));
        manager->m_S_SetDisplayModeAndID(-1, 0, "N001");
        manager->m_S_SetQuad(-1, -1, nullptr);
        manager->m_S_OnClientWndLB_Down(manager->mainDiv()->m_F_p_GetViewCH(5));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 1200) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        const QImage shot = view.screen()->grabWindow(view.winId()).toImage();
        saved = shot.save(QString::fromLocal8Bit(argv[2]));
        std::printf("%s: layout %d through %s\n", saved ? "saved" : "not saved", manager->mainDiv()->m_F_n_GetQuad(),
                    CRender::vm_nCanUseDD7.load() ? "OpenGL" : "QPainter");
    }
    return saved ? 0 : 1;
}
