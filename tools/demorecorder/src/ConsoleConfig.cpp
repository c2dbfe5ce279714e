#include "ConsoleConfig.h"

#include <consoleshared/CWinAES_DUD.h>
#include <sarnoth/CMyRegKey.h>

#include <pugixml.hpp>

#include <platform/AtomicFile.h>

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace dud::demorecorder {

namespace {

// "admin" and the first start's password "tessmor" as the console stores them.
constexpr const char* kAdmin = "B4030F7D6204D9FCB9B7CB60EF67D531";
constexpr const char* kTessmor = "A166D5D46B4A77C6BB6C33E2D7F505F18A70991E10C2C43FCB43BEEB4B42DE44";
constexpr int kRecorder = 1;

std::string numbered(char prefix, size_t index) {
    char digits[24];   // room for every size_t
    std::snprintf(digits, sizeof digits, "%03zu", index);
    return prefix + std::string(digits);
}

void addMember(pugi::xml_node list, size_t position, size_t camera) {
    pugi::xml_node c = list.append_child(numbered('C', position).c_str());
    c.append_attribute("NVR") = kRecorder;
    c.append_attribute("Cam") = camera;
    c.append_attribute("LowBitrate") = 1;
    c.append_attribute("Remark") = "";
}

std::string systemXml(const ConsolePlan& plan) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    root.append_child("System").append_attribute("Language") = "lang_eng.xml";
    pugi::xml_node login = root.append_child("Login");
    login.append_attribute("Auto") = 1;
    login.append_attribute("AutoUID") = kAdmin;
    login.append_attribute("AutoPWD") = kTessmor;
    pugi::xml_node nvr = root.append_child("NVR").append_child(numbered('N', kRecorder).c_str());
    nvr.append_attribute("Name") = "Demo recorder";
    nvr.append_attribute("Type") = 1;       // embedded
    nvr.append_attribute("DstType") = 0;    // an IP address
    nvr.append_attribute("IP") = "127.0.0.1";
    nvr.append_attribute("HttpPort") = plan.httpPort;
    nvr.append_attribute("RtspPort") = plan.rtspPort;
    nvr.append_attribute("StreamType") = 0; // the default Connect Type: RTSP through the HTTP port
    // The recorder's own account, so the console logs in whatever password it was given.
    nvr.append_attribute("UID") = plan.user.c_str();
    nvr.append_attribute("PWD") = CWinAES_DUD::s_F_s_Encrypt(plan.password).c_str();
    nvr.append_attribute("CamCount") = plan.cameras.size();
    for (size_t c = 0; c < plan.cameras.size(); ++c) {
        pugi::xml_node cam = nvr.append_child(numbered('C', c).c_str());
        cam.append_attribute("Name") = plan.cameras[c].c_str();
        cam.append_attribute("Enable") = 1;
        cam.append_attribute("LowBitrate") = 1;
    }
    const size_t four = std::min<size_t>(4, plan.cameras.size());
    pugi::xml_node division = root.append_child("Division").append_child("D000");
    division.append_attribute("Name") = "Front of house";
    division.append_attribute("DivType") = 1;   // four tiles
    division.append_attribute("Count") = four;
    division.append_attribute("Remark") = "";
    for (size_t c = 0; c < four; ++c)
        addMember(division, c, c);
    pugi::xml_node group = root.append_child("Group").append_child("G000");
    group.append_attribute("Name") = "Outside";
    group.append_attribute("Count") = 0;
    group.append_attribute("Remark") = "";
    size_t members = 0;
    for (size_t c = 2; c < plan.cameras.size() && members < 6; c += 2)
        addMember(group, members++, c);
    group.attribute("Count") = members;
    return [&] {
        std::ostringstream out;
        doc.save(out, "  ");
        return out.str();
    }();
}

// The plan's rooms, each holding one camera and named for it at its top, clear of the camera (the
// corridor holds none): its area in the plan's 960 x 720 pixels, and the camera's place and angle
// in the 640 x 640 map space that both e-map windows stretch the picture over (the plan at 2/3 x 8/9).
struct Room {
    QRect area;
    int x, y, angle;
};
constexpr int kPlanWidth = 960, kPlanHeight = 720;
const Room kRooms[] = {{QRect(30, 30, 450, 300), 160, 107, 0},
                       {QRect(480, 30, 450, 300), 467, 160, 30},
                       {QRect(30, 420, 450, 270), 167, 498, 135},
                       {QRect(480, 420, 450, 270), 480, 498, 270}};

// The cameras the plan places: the first of the plan's, one in each room.
size_t placed(const ConsolePlan& plan) {
    return std::min(std::size(kRooms), plan.cameras.size());
}

// A floor plan: four rooms, each named for the camera in it, and a corridor, as a BMP file's bytes.
QByteArray drawPlan(const ConsolePlan& plan) {
    QImage picture(kPlanWidth, kPlanHeight, QImage::Format_RGB32);
    picture.fill(QColor(0xf6, 0xf3, 0xe8));
    QPainter p(&picture);
    p.setPen(QPen(QColor(0x46, 0x46, 0x50), 8));
    p.drawRect(30, 30, 900, 660);
    p.drawLine(30, 330, 930, 330);
    p.drawLine(30, 420, 930, 420);
    p.drawLine(480, 30, 480, 330);
    p.drawLine(480, 420, 480, 690);
    p.fillRect(34, 334, 892, 82, QColor(0xe1, 0xe8, 0xf0));
    p.setFont(planLabelFont());
    p.setPen(QColor(0x5a, 0x5a, 0x64));
    for (size_t c = 0; c < placed(plan); ++c)
        p.drawText(kRooms[c].area.adjusted(0, 12, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(plan.cameras[c]));
    p.end();
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    return picture.save(&out, "BMP") ? bytes : QByteArray();
}

std::string mapXml(const ConsolePlan& plan, const std::string& picture) {
    pugi::xml_document doc;
    pugi::xml_node map = doc.append_child("root").append_child("Map");
    map.append_attribute("Name") = "Demo site";
    map.append_attribute("Type") = 0;
    map.append_attribute("Layer") = 0;
    map.append_attribute("PlaceCount") = 1;
    map.append_attribute("CamCount") = 0;
    pugi::xml_node place = map.append_child("P000");
    place.append_attribute("Name") = "Ground floor";
    place.append_attribute("Type") = 1;
    place.append_attribute("Layer") = 1;
    place.append_attribute("PlaceCount") = 0;
    const size_t count = placed(plan);
    place.append_attribute("CamCount") = count;
    place.append_attribute("PositionX") = 0;
    place.append_attribute("PositionY") = 0;
    place.append_attribute("MapPath") = picture.c_str();
    for (size_t c = 0; c < count; ++c) {
        pugi::xml_node cam = place.append_child(numbered('C', c).c_str());
        cam.append_attribute("Type") = 3;
        cam.append_attribute("NVR") = kRecorder;
        cam.append_attribute("Cam") = c;
        cam.append_attribute("PositionX") = kRooms[c].x;
        cam.append_attribute("PositionY") = kRooms[c].y;
        cam.append_attribute("RotateAngle") = kRooms[c].angle;
        cam.append_attribute("LowBitrate") = 1;
    }
    std::ostringstream out;
    doc.save(out, "  ");
    return out.str();
}

// What the console keeps is its user's alone (system.xml holds the recorder password's cipher):
// files 0600 from their first byte, whole or not at all, as the console writes its own.
bool put(const fs::path& path, const void* bytes, size_t size) {
    if (dud::platform::writeFileAtomically(path.string(), bytes, size, dud::platform::FileAccess::OwnerOnly))
        return true;
    std::fprintf(stderr, "DudDemoRecorder: cannot write %s\n", path.c_str());
    return false;
}

bool put(const fs::path& path, const std::string& bytes) {
    return put(path, bytes.data(), bytes.size());
}

// Folders 0700 from the start, as the console makes its own; one an earlier start left open to
// others is closed again.
bool privateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && ::chmod(folder.c_str(), 0700) == 0))
        return true;
    std::fprintf(stderr, "DudDemoRecorder: cannot make the folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return false;
}

} // namespace

QFont planLabelFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    return font;
}

bool writeConsoleConfig(const std::string& configHome, const ConsolePlan& plan) {
    // The home itself may be the user's ~/.config: made private only when it is made here.
    const fs::path home(configHome);
    std::error_code ec;
    fs::create_directories(home.parent_path(), ec);
    if (::mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "DudDemoRecorder: cannot make the folder %s: %s\n", home.c_str(), std::strerror(errno));
        return false;
    }
    const fs::path data = home / "DUD_Data";
    const fs::path cameras = data / "Embedded" / numbered('N', kRecorder);
    for (const fs::path& folder : {data, data / "Embedded", cameras})
        if (!privateFolder(folder))
            return false;
    const std::string picture = (data / "demo-floor.bmp").string();
    const QByteArray floorPlan = drawPlan(plan);
    if (floorPlan.isEmpty() || !put(picture, floorPlan.constData(), size_t(floorPlan.size())))
        return false;
    if (!put(data / "system.xml", systemXml(plan)) || !put(data / "Map.xml", mapXml(plan, picture)) ||
        !put(cameras / "Camera.xml", plan.cameraList))
        return false;
    // The standalone player's recording folder is a setting of its own store, below the same home.
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    MyLib::CMyRegKey().m_S_WriteSZ("InstallPlayer", "SelPath", plan.recordings.c_str());
    return true;
}

} // namespace dud::demorecorder
