// The map viewer as the console opens it: a place picture with camera icons at 0, 30 and 135
// degrees and a sub-place, a camera's tool tip, and the camera window open on a streaming
// channel (a decoded picture written here). Saves a grab of the whole screen. For the
// documentation:
//   xvfb-run -a -s "-screen 0 1280x900x24" env QT_QPA_PLATFORM=xcb EMapShot <skin folder> <out.png>
#include "EMapTestSupport.h"

#include <emap/CCameraView.h>
#include <emap/CDlgEMap.h>
#include <emap/CWndMapContainer.h>
#include <emap/CWndPosition.h>
#include <emap/Marrowin.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>

#include <cstring>
#include <cstdio>

namespace {

// A floor plan: rooms, corridors and labels on a light background.
QImage floorPlan() {
    QImage plan(960, 960, QImage::Format_RGB32);
    plan.fill(QColor(246, 243, 232));
    QPainter p(&plan);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 70, 80), 10));
    p.drawRect(40, 40, 880, 880);
    p.setPen(QPen(QColor(70, 70, 80), 6));
    p.drawLine(40, 360, 560, 360);
    p.drawLine(560, 40, 560, 640);
    p.drawLine(560, 640, 920, 640);
    p.drawLine(300, 360, 300, 920);
    p.fillRect(320, 380, 220, 520, QColor(225, 232, 240));
    p.fillRect(580, 660, 320, 240, QColor(232, 240, 225));
    p.setPen(QColor(90, 90, 100));
    QFont font = p.font();
    font.setPixelSize(30);
    p.setFont(font);
    p.drawText(QRect(60, 60, 480, 280), Qt::AlignCenter, QStringLiteral("Lobby"));
    p.drawText(QRect(580, 60, 320, 560), Qt::AlignCenter, QStringLiteral("Store room"));
    p.drawText(QRect(60, 380, 220, 520), Qt::AlignCenter, QStringLiteral("Office"));
    p.drawText(QRect(320, 380, 220, 520), Qt::AlignCenter, QStringLiteral("Corridor"));
    p.drawText(QRect(580, 660, 320, 240), Qt::AlignCenter, QStringLiteral("Loading bay"));
    return plan;
}

// A CIF picture of the store aisle: shelves as dark diagonal bands on a warm ramp.
void writePicture(CShmDecVideo_DUD& picture) {
    constexpr int kW = 352, kH = 288;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = kW;
    header.biHeight = kH;
    header.biPlanes = 1;
    header.biBitCount = 12;
    header.biCompression = CShmDecVideo::vs_nFourccYV12;
    picture.m_F_p_GetWriteData()->stBmpInfo = header;
    uint8_t* plane = picture.m_F_p_GetPixels();
    for (int i = 0; i < kW * kH; ++i) {
        const int x = i % kW, y = i / kW;
        plane[i] = uint8_t(((x + y) / 32) % 3 == 0 ? 60 : 90 + y * 120 / kH);
    }
    std::memset(plane + kW * kH, 150, kW * kH / 4);            // V: warm
    std::memset(plane + kW * kH * 5 / 4, 100, kW * kH / 4);    // U
    picture.m_S_PublishFrameTime(5000);
}

void pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: EMapShot <skin folder> <out.png>\n");
        return 2;
    }
    // Its own configuration folder and shared-memory names, apart from any running console.
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", scratch.path().toLocal8Bit());
    qputenv("DUD_NAMESPACE", "emapshot");
    CEnvObj& env = CAppEnv::s_objEnv;
    for (int state = 0; state < CEnvObj::vs_nStateImages; ++state) {
        const QString file = QString::fromUtf16(CPreDef::s_sConnectStatImgFileName[state]);
        env.pm_pImgConnectStat[state] = std::make_unique<QImage>(QDir(args[1]).filePath(file));
    }
    const std::string plan = (scratch.path() + "/ground-floor.bmp").toStdString();
    if (!floorPlan().save(QString::fromStdString(plan)))
        return 1;
    const std::string folder = env.m_F_s_GetConfigFolder();
    dud::test::writeFile(folder + "system.xml",
                         R"(<root><NVR><N001 Name="Head office"><C000 Name="Lobby entrance" Enable="1"/>
                         <C001 Name="Store aisle" Enable="1"/><C002 Name="Loading bay dock" Enable="1"/>
                         <C003 Name="Office desk" Enable="1"/></N001></NVR></root>)");
    dud::test::writeFile(folder + "Map.xml", R"(<root><Map Name="Head office" Type="0" Layer="0" PlaceCount="1" CamCount="0">
        <P000 Name="Ground floor" Type="1" Layer="1" PlaceCount="1" CamCount="3" PositionX="0" PositionY="0" MapPath=")" +
                                               plan + R"(">
          <P000 Name="Office" Type="2" Layer="2" PlaceCount="0" CamCount="1" PositionX="80" PositionY="420">
            <C000 Type="3" NVR="1" Cam="3" PositionX="100" PositionY="100"/></P000>
          <C000 Type="3" NVR="1" Cam="0" PositionX="150" PositionY="120" RotateAngle="0" LowBitrate="1"/>
          <C001 Type="3" NVR="1" Cam="1" PositionX="470" PositionY="180" RotateAngle="30" LowBitrate="1"/>
          <C002 Type="3" NVR="1" Cam="2" PositionX="500" PositionY="470" RotateAngle="135" LowBitrate="1"/>
        </P000></Map></root>)");

    // The streaming channel of camera 1 (sub stream), as the services would hold it.
    CShmEncVideo_DUD ring(1, 1, 1, true);
    CShmDecVideo_DUD picture(1, 1, 1, true);
    if (!ring.m_F_p_GetData() || !picture.m_F_p_GetWriteData())
        return 1;
    ring.m_F_p_GetData()->nConnectStat = 2;
    writePicture(picture);

    gLib_S_OpenEMap(&env);
    CDlgEMap* viewer = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<CDlgEMap*>(w))
            viewer = v;
    if (!viewer)
        return 1;
    viewer->move(20, 20);
    viewer->resize(1100, 780);
    pump(300);
    // Select the 30-degree camera (drawn in its selected picture) and open its window.
    CWndPosition* aisle = viewer->m_F_p_FindIcon("/root/Map/P000/C001");
    CWndPosition* dock = viewer->m_F_p_FindIcon("/root/Map/P000/C002");
    if (!aisle || !dock)
        return 1;
    aisle->m_S_SetSelected(true);
    viewer->OnIconSelect(aisle->m_F_o_GetInfo().hItem, 0);
    viewer->OnIconOpenCamera(aisle->m_F_o_GetInfo().hItem);
    CCameraView* camera = viewer->m_F_p_GetCameraView();
    pump(800);
    // The tool tip of the 135-degree camera, asked for as the mouse would.
    CWndMapContainer* map = viewer->m_F_p_GetContainer();
    const QPoint at = dock->geometry().center();
    QHelpEvent help(QEvent::ToolTip, at, map->mapToGlobal(at));
    QApplication::sendEvent(map, &help);
    pump(600);
    const QImage shot = viewer->screen()->grabWindow(0).toImage().copy(QRect(0, 0, 1240, 820));
    const bool saved = shot.save(args[2]);
    std::printf("%s; camera window %s\n", saved ? "saved" : "not saved",
                camera->m_F_b_IsWindow() ? "open" : "closed");
    gLib_S_CloseEMap();
    pump(100);
    return saved ? 0 : 1;
}
