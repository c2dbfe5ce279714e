// Grabs a wall of four tiles whose first one shows live video from GStreamer's RTSP server
// through the real streaming and decoder services, for the documentation:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb
//     LiveShot <build>/bin <build>/tests-bin <skin folder> <out.png>
#include <testsupport/TestDivCtrl.h>
#include <testsupport/TestWndView.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CWinAES_DUD.h>
#include <consoleshared/CWndDivCtrl_Base.h>
#include <consoleshared/CWndDivManagerBase.h>

#include <common/CRender.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// Start order matters: the server reports its port, the port goes into the configuration, and then
// the two services start. Tiles are built after that, refreshed by a worker thread while this
// thread handles events, and grabbed once video has arrived. A DUD_RENDER_PATH that is already set
// wins over the fifth argument, because that setenv does not overwrite.
int main(int argc, char** argv) {
    // A private configuration, runtime folder and namespace: never a running console's.
    QTemporaryDir scratch;
    // The environment is set before QApplication exists and before any process starts, since child
    // processes inherit it and must share these folders and the namespace.
    setenv("XDG_CONFIG_HOME", (scratch.path() + "/config").toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", (scratch.path() + "/run").toLocal8Bit().constData(), 1);
    QDir().mkpath(scratch.path() + "/config/DUD_Data");
    QDir().mkpath(scratch.path() + "/run");
    // The XDG rules require the runtime folder to be accessible to its owner only.
    QFile::setPermissions(scratch.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("DUD_NAMESPACE", "liveshot", 1);
    // OpenGL unless "painter" is asked for, whatever renderer the display has.
    setenv("DUD_RENDER_PATH", argc > 5 && std::string(argv[5]) == "painter" ? "painter" : "opengl", 0);
    QApplication app(argc, argv);
    // Checked after QApplication is built, because that removes the options Qt itself understands
    // from argc and argv.
    if (argc < 5) {
        std::fprintf(stderr, "usage: LiveShot <bin folder> <tests-bin folder> <skin folder> <out.png>\n");
        return 2;
    }
    const QString bin = QString::fromLocal8Bit(argv[1]), testsBin = QString::fromLocal8Bit(argv[2]);
    const QString skin = QString::fromLocal8Bit(argv[3]) + "/";

    QProcess server;
    server.start(testsBin + "/DudRtspServer", {"--size", "640x360", "--audio", "none"});
    if (!server.waitForReadyRead(15000))
        return 1;
    const QByteArray portLine = server.readLine().trimmed();
    // Skips the first five characters, so a line such as "port 8554" gives 8554.
    const int port = portLine.mid(5).toInt();
    QFile xml(scratch.path() + "/config/DUD_Data/system.xml");
    xml.open(QIODevice::WriteOnly);
    // Describes one recorder with one camera, both numbered 0, which is what the first tile asks
    // for below. The file is closed before the services start, so they cannot read half of it.
    xml.write(QString("<root><NVR><N000 Type=\"1\" IP=\"127.0.0.1\" UID=\"admin\" PWD=\"%1\" RtspPort=\"%2\" "
                      "StreamType=\"1\" CamCount=\"1\"><C000 LowBitrate=\"0\"/></N000></NVR></root>")
                  .arg(QString::fromStdString(CWinAES_DUD::s_F_s_Encrypt("admin")))
                  .arg(port)
                  .toUtf8());
    xml.close();
    QProcess rivenholt, gallimont;
    rivenholt.start(bin + "/Rivenholt", {});
    gallimont.start(bin + "/Gallimont", {});

    CEnvObj& env = CAppEnv::s_objEnv;
    for (int i = 0; i < CEnvObj::vs_nStateImages; ++i)
        env.pm_pImgConnectStat[i] = std::make_unique<QImage>(skin + QString::fromUtf16(CPreDef::s_sConnectStatImgFileName[i]));

    TestDivManager manager;
    TestDivCtrl division(&manager);
    division.resize(2 * 480, 2 * 270);
    std::vector<TestWndView*> views;
    const char* names[4] = {"Lobby", "Gate", "Car park", "Store"};
    for (int i = 0; i < 4; ++i) {
        auto* view = new TestWndView;
        stDef_WndView_InitInfo info{&manager, &division, i};
        view->m_F_n_Init(info);
        // Column is i % 2 and row is i / 2: tile 3 goes to (480, 270) and fills the last quarter
        // of the 960 x 540 division.
        view->setGeometry((i % 2) * 480, (i / 2) * 270, 480, 270);
        // Only the first tile has a camera that the recorder serves.
        view->m_S_SetCamInfo(stDef_WndView_CamInfo{i == 0 ? 0 : -1, 0, QString::fromUtf8(names[i])});
        views.push_back(view);
    }
    manager.m_F_p_SetFocusViewCH(views[0]);
    division.show();

    // The division worker: every tile's refresh step every 10 ms.
    std::atomic<bool> stop{false};
    // The thread uses views and stop by reference, so the vector must not change and no tile may
    // be deleted until the join.
    std::thread worker([&] {
        while (!stop) {
            for (TestWndView* view : views)
                view->m_S_Refresh();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    QElapsedTimer timer;
    timer.start();
    // Ends at the first decoded frame or after 15 seconds. Events are handled here because the
    // windows live on this thread and would not paint otherwise.
    while (timer.elapsed() < 15000 && !views[0]->m_F_p_GetLastFrame()) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    timer.restart();
    while (timer.elapsed() < 2000) {   // let a few pictures through
        QApplication::processEvents();
        QThread::msleep(10);
    }
    // Grabs the pixels on the screen instead of rendering the widget again, so the picture shows
    // what the chosen renderer really drew.
    const QImage shot = division.screen()->grabWindow(division.winId()).toImage();
    // Without a frame in the first tile nothing is written, and the program returns 1.
    const bool saved = views[0]->m_F_p_GetLastFrame() && shot.save(QString::fromLocal8Bit(argv[4]));
    std::printf("%s through %s\n", saved ? "saved" : "not saved", CRender::vm_nCanUseDD7.load() ? "OpenGL" : "QPainter");
    // The worker calls the tiles through plain pointers, so it has to be stopped and joined before
    // they are deleted.
    stop = true;
    worker.join();
    for (TestWndView* view : views) {
        CCMS_WndView_Base* holder = view;
        view->m_S_DeleteSelf(&holder);
    }
    // Each process gets up to 3 seconds to end, before the temporary folder they use is removed on
    // return.
    for (QProcess* p : {&rivenholt, &gallimont, &server})
        p->kill(), p->waitForFinished(3000);
    return saved ? 0 : 1;
}
