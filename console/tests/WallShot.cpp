// Grabs the console's live wall for the documentation: the console's main frame (with the real
// streaming, decoder and watchdog services of the program folder) logs in automatically and
// reconnects the saved group of four recorders, each a GStreamer RTSP server whose first camera
// streams colour bars; the other cameras are not served and show their connection state.
// Until the group pane exists, the saved group is connected here as that pane will do it.
//   xvfb-run.sh 1280x800x24 env QT_QPA_PLATFORM=xcb
//     WallShot <build>/bin <build>/tests-bin <out folder>
// writes console-wall-64.png, console-wall-4.png, console-wall-zoom.png and console-wall-ptz.png.

#include "ShotKit.h"

#include <console/CCMS_WndView.h>
#include <console/CMainFrame.h>
#include <console/CPTZView.h>
#include <console/CWndDivCtrl.h>
#include <console/CWndDivManager_Live.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CWinAES_DUD.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using dud::test::pump;
using dud::test::pumpUntil;

constexpr int kRecorders = 4;
constexpr int kCameras = 16;
const char* const kNames[kCameras] = {"Lobby", "Gate", "Car park", "Store", "Office", "Loading bay",
                                      "Stairs", "Hall", "Roof", "Garden", "Kitchen", "Server room",
                                      "Reception", "Corridor", "Back door", "Lift"};

QString systemXml(const std::vector<int>& ports) {
    const QString password = QString::fromStdString(CWinAES_DUD::s_F_s_Encrypt("admin"));
    QString xml = QString("<root><System Language=\"lang_eng.xml\" AutoConnet=\"2\"><Connect Type=\"1\" ID=\"0\"/>"
                          "<Display Type=\"1\" ID=\"0\" Division=\"6\"/></System>"
                          "<Login Auto=\"1\" AutoUID=\"%1\" AutoPWD=\"%2\"/><NVR>")
                      .arg(QString::fromStdString(CWinAES_DUD::s_F_s_Encrypt("admin")),
                           QString::fromStdString(CWinAES_DUD::s_F_s_Encrypt("tessmor")));
    for (int n = 0; n < kRecorders; ++n) {
        xml += QString::asprintf("<N%03d Name=\"Site %d\" Type=\"1\" IP=\"127.0.0.1\" UID=\"admin\" PWD=\"%s\" "
                                 "RtspPort=\"%d\" HttpPort=\"1\" StreamType=\"1\" CamCount=\"%d\">",
                                 n, n + 1, qPrintable(password), ports[size_t(n)], kCameras);
        for (int c = 0; c < kCameras; ++c) {
            xml += QString::asprintf("<C%03d Name=\"%s %d\" Enable=\"1\"%s/>", c, kNames[c], n + 1,
                                     n == 0 && c == 0 ? " LowBitrate=\"0\"" : "");
        }
        xml += QString::asprintf("</N%03d>", n);
    }
    xml += "</NVR><Group><G000 Name=\"All sites\">";
    int entry = 0;
    for (int n = 0; n < kRecorders; ++n)
        xml += QString::asprintf("<C%03d NVR=\"%d\" Cam=\"0\"/>", entry++, n);
    for (int n = 0; n < kRecorders; ++n) {
        for (int c = 1; c < kCameras; ++c)
            xml += QString::asprintf("<C%03d NVR=\"%d\" Cam=\"%d\"/>", entry++, n, c);
    }
    xml += "</G000></Group></root>";
    return xml;
}

} // namespace

int main(int argc, char** argv) {
    dud::test::ShotScratch scratch("wallshot");
    const QString config = scratch.config;
    QDir().mkpath(config + "/DUD_Data/Embedded/N000");
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: WallShot <bin folder> <tests-bin folder> <out folder>\n");
        return 2;
    }
    const QString bin = QString::fromLocal8Bit(argv[1]), testsBin = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]) + "/";

    std::vector<std::unique_ptr<QProcess>> servers;
    std::vector<int> ports;
    for (int n = 0; n < kRecorders; ++n) {
        auto server = std::make_unique<QProcess>();
        server->start(testsBin + "/DudRtspServer",
                      {"--size", n == 0 ? "1280x720" : "640x360", "--audio", "none", "--user", "admin", "--password",
                       "admin"});
        if (!server->waitForReadyRead(30000))
            return 1;
        ports.push_back(server->readLine().trimmed().mid(5).toInt());
        servers.push_back(std::move(server));
    }
    QFile xml(config + "/DUD_Data/system.xml");
    if (!xml.open(QIODevice::WriteOnly))
        return 1;
    xml.write(systemXml(ports).toUtf8());
    xml.close();
    // The first camera's cached camera document: pan, tilt, zoom and focus, no iris.
    QFile camera(config + "/DUD_Data/Embedded/N000/Camera.xml");
    if (!camera.open(QIODevice::WriteOnly))
        return 1;
    camera.write("<root><Cam000 Capability=\"1110110011\"/></root>");
    camera.close();

    auto frame = std::make_unique<CMainFrame>(bin.toStdString());
    frame->m_fnConnectByNumber[CMainFrame::vs_nConnectGroup] = [&frame](int id, int layout) {
        CWndDivManager_Live* manager = frame->m_F_p_GetDivManager();
        if (!manager)
            return;
        manager->m_S_SetDisplayModeAndID(-1, CWndDivCtrl_Base::vs_nModeGroup, QString::asprintf("G%03d", id).toStdString());
        manager->m_S_SetQuad(-1, layout, nullptr);
    };
    if (!dud::test::startFrame(*frame))
        return 1;

    CWndDivManager_Live* manager = frame->m_F_p_GetDivManager();
    auto* main = manager ? static_cast<CWndDivCtrl*>(manager->m_F_p_GetWndMainDivCtrl()) : nullptr;
    if (!main || main->m_F_n_GetViewCount() != 64)
        return 1;
    auto tile = [&](int i) { return static_cast<CCMS_WndView*>(main->m_F_p_GetViewCH(i)); };
    const bool live = dud::test::pumpUntil([&] {
        for (int i = 0; i < kRecorders; ++i) {
            if (!tile(i)->m_F_p_GetLastFrame())
                return false;
        }
        return true;
    }, 60000);
    if (!live)
        std::fprintf(stderr, "WallShot: not every served camera shows video\n");
    // The first tile activated: its title is highlighted and the PTZ pane follows its camera.
    manager->m_F_p_SetFocusViewCH(tile(0));
    tile(0)->OnMouseActivate();
    dud::test::pump(3000);   // the unserved cameras reach their state
    bool ok = dud::test::saveShot(*frame, out + "console-wall-64.png", 1500);

    main->OnCommand(CWndDivCtrl::vs_nCmdDivision + 1);   // 4 tiles, from the tile menu
    if (!dud::test::pumpUntil([&] { return tile(0)->m_F_p_GetLastFrame() != nullptr; }, 10000)) {
        std::fprintf(stderr, "WallShot: the first of 4 tiles shows no video\n");
        ok = false;
    }
    ok &= dud::test::saveShot(*frame, out + "console-wall-4.png", 1500);

    // Twelve wheel steps in over the left part of the colour bars.
    const QSize display = tile(0)->m_F_p_GetDisplay()->size();
    const QPoint at(display.width() * 3 / 10, display.height() * 2 / 5);
    for (int i = 0; i < 12; ++i)
        tile(0)->OnMouseWheel(true, at);
    ok &= dud::test::saveShot(*frame, out + "console-wall-zoom.png", 1500);

    // The PTZ tab chosen as a click on it does.
    for (QTabBar* tabs : frame->findChildren<QTabBar*>()) {
        if (tabs->count() == 4)
            tabs->setCurrentIndex(CMainFrame::vs_nPanePtz);
    }
    ok &= dud::test::saveShot(*frame, out + "console-wall-ptz.png", 1500);
    frame->close();
    frame.reset();
    for (auto& server : servers) {
        server->kill();
        server->waitForFinished(3000);
    }
    return ok && live ? 0 : 1;
}
