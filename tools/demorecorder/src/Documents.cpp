/*
 * Builds the documents the demo recorder's HTTP side answers with and writes them as files below
 * one root. Some are composed from the plan with pugixml, others are fixtures loaded from disk and
 * patched with the demo's names, ports and loopback addresses. Builders return the whole document
 * as a string; writeDocuments gathers these under their request names and hands each to put.
 * Cameras are tied together across documents by their position in the plan, and motion windows by
 * their position in kMotionWindows, so both orders must agree everywhere.
 */
#include "Documents.h"

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace dud::demorecorder {

namespace {

// Saving a document that has no XML declaration of its own puts one in front, so the builders
// below add only their root element.
std::string text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// The name is used as it stands: '?', '&' and '*' become part of the file's name, and only '/'
// makes a folder. An existing file is replaced.
bool put(const std::string& root, const std::string& name, const std::string& bytes) {
    const fs::path path = fs::path(root) / name;
    std::error_code ec;
    // The error code is not looked at here: without its folder the file cannot be opened, and the
    // stream check below reports that.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
        std::fprintf(stderr, "DudDemoRecorder: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool load(pugi::xml_document& doc, const std::string& fixtures, const char* name) {
    const std::string path = fixtures + "/" + name;
    // The parse result is false for a missing file and for malformed XML alike, so both end with
    // the same message.
    if (!doc.load_file(path.c_str())) {
        std::fprintf(stderr, "DudDemoRecorder: cannot read %s\n", path.c_str());
        return false;
    }
    return true;
}

// Pads to at least three digits: "Cam" and 7 give "Cam007". Numbers count from 0, and one past 999
// simply grows longer.
std::string camNode(const char* prefix, size_t index) {
    char digits[24];   // room for every size_t
    std::snprintf(digits, sizeof digits, "%03zu", index);
    return prefix + std::string(digits);
}

std::string loopbackOf(size_t index) {
    return "127.0.1." + std::to_string(index + 1);
}

// Every camera's motion windows, by their Index.
const struct MotionWindow {
    const char* name;
    // Both windows fit the 352 by 240 that motionSeed states as MotionWndW and MotionWndH: the
    // farthest edges are 300 and 200. A window added here reaches the seed and every camera's
    // MotionSetting by itself, but MaxMotionWnd there is 4.
    int left, top, right, bottom;
} kMotionWindows[] = {{"Entrance", 10, 20, 110, 80}, {"Aisle", 150, 100, 300, 200}};

// The windows a camera watches ("MotionSetting"): all of its own, as "0:1".
std::string everyMotionWindow() {
    std::string setting;
    for (size_t w = 0; w < std::size(kMotionWindows); ++w) {
        // The separator goes before every number but the first, so none trails.
        if (w)
            setting += ':';
        setting += std::to_string(w);
    }
    return setting;
}

// Every camera of the recorder: the maker's own protocol, all on loopback addresses.
std::string cameraSettings(const DocumentPlan& plan) {
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("root").append_child("Camera");
    list.append_attribute("count") = plan.cameras.size();
    for (size_t i = 0; i < plan.cameras.size(); ++i) {
        pugi::xml_node cam = list.append_child(camNode("Cam", i).c_str());
        // A sound list shorter than the camera list is allowed: cameras past its end count as
        // silent.
        const bool sound = i < plan.sound.size() && plan.sound[i];
        // Values are std::string because some are computed per camera; pugixml copies them into
        // the document, so the array may go at the end of each round.
        const std::pair<const char*, std::string> values[] = {
            {"VendorID", "0"}, {"Model", "ZV-2100"}, {"IP", loopbackOf(i)}, {"Name", plan.cameras[i]},
            {"HttpPort", "80"}, {"RtspPort", "554"}, {"UserName", "admin"}, {"Password", "admin"}, {"IPType", "0"},
            {"BrandID", "0"}, {"Enable", "1"}, {"CH", "0"}, {"MotionSetting", everyMotionWindow()}, {"DINum", "1"}, {"DONum", "1"},
            {"CamCapility", "0"}, {"EnableAudio", sound ? "1" : "0"}, {"EnableAudio_Record", sound ? "1" : "0"},
            {"EnableTwoWayAudio", "0"}, {"InputGain", "5"}, {"OutputGain", "5"}, {"ProfileID", "1"},
            {"DefaultProfileID", "1"}, {"ProfileName", "main"}, {"DefaultProfileName", "main"}, {"Format", "H264"},
            {"Resolution", "640x360"}, {"FPS", "15"}, {"Protocol", "0"}, {"RateControl", "0"}, {"Compression", "3"},
            {"Bitrate", "600"}, {"LowFPS", "15"}, {"WithFPS", "0"}, {"LowRateControl", "0"}, {"LowCompression", "3"},
            {"LowBitrate", "200"}};
        for (const auto& [key, value] : values)
            cam.append_attribute(key) = value.c_str();
    }
    return text(doc);
}

// Round the clock on every day for every camera.
std::string schedule(const DocumentPlan& plan) {
    pugi::xml_document doc;
    pugi::xml_node sch = doc.append_child("root").append_child("Main").append_child("SCH");
    for (size_t i = 0; i < plan.cameras.size(); ++i) {
        // The prefix is "C" here, not "Cam": camera 0 is C000.
        pugi::xml_node cam = sch.append_child(camNode("C", i).c_str());
        for (const char* day : {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"}) {
            pugi::xml_node d = cam.append_child(day);
            // Must match the number of SetNNN nodes below: one, running from 0:00 to 23:59.
            d.append_attribute("SetCount") = 1;
            pugi::xml_node set = d.append_child("Set000");
            // The one spelled-out pair gives the list its element type; with bare braces alone it
            // would not compile.
            for (const auto& [key, value] : {std::pair {"SHour", 0}, {"SMin", 0}, {"EHour", 23}, {"EMin", 59}, {"Mode", 1},
                                             {"Pre", 3}, {"Post", 3}, {"EventForceRecord", 0}, {"DICam", 0}, {"DIID", 0},
                                             {"DIMode", 1}})
                set.append_attribute(key) = value;
        }
    }
    return text(doc);
}

// The motion windows on every camera.
std::string motionSeed(const DocumentPlan& plan) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    for (size_t i = 0; i < plan.cameras.size(); ++i) {
        pugi::xml_node cam = root.append_child(camNode("Cam", i).c_str());
        for (const auto& [key, value] : {std::pair {"MaxMotionWnd", 4}, {"MotionWndW", 352}, {"MotionWndH", 240},
                                         {"ObjectSizeMin", 1}, {"ObjectSizeMax", 100}, {"SensitivityMin", 0},
                                         {"SensitivityMax", 10}})
            cam.append_attribute(key) = value;
        for (size_t w = 0; w < std::size(kMotionWindows); ++w) {
            const MotionWindow& window = kMotionWindows[w];
            pugi::xml_node win = cam.append_child(camNode("MotionData", w).c_str());
            // The same number everyMotionWindow lists, which is how a camera's MotionSetting
            // refers to this window.
            win.append_attribute("Index") = w;
            win.append_attribute("Name") = window.name;
            win.append_attribute("WindowType") = "include";
            win.append_attribute("Left") = window.left;
            win.append_attribute("Top") = window.top;
            win.append_attribute("Right") = window.right;
            win.append_attribute("Bottom") = window.bottom;
            win.append_attribute("ObjectSize") = 5;
            win.append_attribute("Sensitivity") = 7;
        }
    }
    return text(doc);
}

// The presets or tours of one camera's PTZ list.
std::string ptzList(size_t camera, const char* group, const std::vector<std::string>& names) {
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("root").append_child(camNode("Cam", camera).c_str()).append_child(group);
    node.append_attribute("count") = names.size();
    for (size_t i = 0; i < names.size(); ++i)
        node.append_attribute(camNode("Name", i).c_str()) = names[i].c_str();
    return text(doc);
}

// The cameras the recorder finds on its network: two not yet added.
std::string networkSearch() {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    // These addresses lie in 127.0.2.x, apart from the 127.0.1.x of loopbackOf, so neither matches
    // a camera already in the list.
    const char* found[][3] = {{"ZV-3100", "Back door", "127.0.2.1"}, {"ZV-3100", "Stairs", "127.0.2.2"}};
    // The bound is the number of rows in found and changes with it; the MAC below has room for one
    // digit, so for nine rows.
    for (size_t i = 0; i < 2; ++i) {
        pugi::xml_node ipc = root.append_child("IPC");
        ipc.append_attribute("Vendor") = "0";
        ipc.append_attribute("DeviceModel") = found[i][0];
        ipc.append_attribute("DeviceName") = found[i][1];
        ipc.append_attribute("IP") = found[i][2];
        ipc.append_attribute("MAC") = ("00:11:22:33:44:0" + std::to_string(i + 1)).c_str();
        ipc.append_attribute("HttpPort") = "80";
        ipc.append_attribute("RtspPort") = "554";
        ipc.append_attribute("OnvifAuth") = "1";
        ipc.append_attribute("IpType") = "0";
        ipc.append_attribute("BonjouIP") = "";
    }
    return text(doc);
}

} // namespace

// Also called by main for the console's configuration, so the console's stored list and the served
// one come out the same.
std::string cameraList(const DocumentPlan& plan) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    // Spelled "Count" here, but "count" in cameraSettings; XML names are case-sensitive.
    root.append_child("Camera").append_attribute("Count") = plan.cameras.size();
    for (size_t i = 0; i < plan.cameras.size(); ++i) {
        pugi::xml_node cam = root.append_child(camNode("Cam", i).c_str());
        cam.append_attribute("Name") = plan.cameras[i].c_str();
        cam.append_attribute("Remark") = "";
        // Pan, tilt, zoom, focus, iris, presets and tours.
        cam.append_attribute("Capability") = "1111111111";
    }
    return text(doc);
}

// The plan must carry the ports really bound: with port 0 asked for, they are known only once both
// sides listen, so main calls this after that.
bool writeDocuments(const DocumentPlan& plan, const std::string& root, const std::string& seedPath) {
    const std::string setup = plan.fixtures + "/setup";
    pugi::xml_document info, system, email, support, detect;
    // All fixtures are loaded before the first file is written, so an unreadable one leaves the
    // root untouched.
    if (!load(info, setup, "systeminfo.xml") || !load(system, setup, "SystemXML.xml") ||
        !load(email, setup, "EMailXML.xml") || !load(support, plan.fixtures + "/camera", "support_zolv.xml") ||
        !load(detect, plan.fixtures + "/camera", "detect_zolvv5.xml"))
        return false;

    const std::string cameras = std::to_string(plan.cameras.size());
    // Only attributes the fixture already has are changed: pugixml quietly ignores an assignment
    // to a missing node or attribute, so a renamed one in the fixture keeps its old value without
    // an error.
    pugi::xml_node local = info.child("root").child("Local");
    local.attribute("MaxCam") = cameras.c_str();
    local.attribute("Model") = ("DEMO-" + cameras).c_str();
    local.attribute("FriendlyName") = "Demo recorder";
    local.attribute("HttpPort") = plan.httpPort;
    local.attribute("KIRV_URL") = "127.0.0.1";
    local.attribute("PublicIP") = "127.0.0.1";

    pugi::xml_node sys = system.child("root").child("system");
    sys.attribute("DeviceTitle") = "Demo recorder";
    sys.attribute("Language") = "lang_english.xml";
    pugi::xml_node net = sys.child("network");
    for (const char* key : {"IPAddress", "GateWay", "PrimaryDNS", "SecondDNS"})
        net.child("network").attribute(key) = "127.0.0.1";
    net.child("network").attribute("SubMask") = "255.0.0.0";
    net.child("server").attribute("HTTPPort") = plan.httpPort;
    net.child("server").attribute("RTSPPort") = plan.rtspPort;

    for (pugi::xml_node cam : detect.child("root").child("Camera").children())
        cam.attribute("IP") = loopbackOf(0).c_str();

    // Each key is a request's path and query, used by put as the file name. The four SyncSetting
    // names ending in XML are also spelled out in main's storedPosts, so the two must stay in
    // step. Preview_Privilege holds one '1' per camera: three cameras give "111".
    std::vector<std::pair<std::string, std::string>> files = {
        {"cgi-bin/param.cgi?action=systeminfo", text(info)},
        {"cgi-bin/SyncSetting.cgi?action=SystemXML", text(system)},
        {"cgi-bin/SyncSetting.cgi?action=ScheduleXML", schedule(plan)},
        {"cgi-bin/SyncSetting.cgi?action=CameraXML", cameraSettings(plan)},
        {"cgi-bin/SyncSetting.cgi?action=EMailXML", text(email)},
        {"cgi-bin/DUD.cgi?action=CamXml", cameraList(plan)},
        {"cgi-bin/SearchIPC.cgi", networkSearch()},
        {"cgi-bin/param.cgi?action=camerasupport*", text(support)},
        {"cgi-bin/param.cgi?action=detect*", text(detect)},
        {"cgi-bin/logininfo.cgi", "<root><Preview_Privilege>" + std::string(plan.cameras.size(), '1') +
                                      "</Preview_Privilege><DeviceFunc>1111111111</DeviceFunc></root>"},
        // Commands a recorder carries out and acknowledges.
        {"cgi-bin/ptz.cgi*", "OK"},
        {"cgi-bin/uictrl.cgi*", "OK"},
        {"cgi-bin/DateTimeSetting.cgi*", "OK"},
        {"cgi-bin/alarm.cgi*", "OK"},
    };
    for (size_t i = 0; i < plan.cameras.size(); ++i) {
        // The camera number is unpadded in the query, camera=7, while the node inside the document
        // is Cam007.
        const std::string query = "cgi-bin/param.cgi?action=list&camera=" + std::to_string(i);
        files.emplace_back(query + "&group=preset", ptzList(i, "preset", {"Door", "Counter", "Window"}));
        files.emplace_back(query + "&group=tourset", ptzList(i, "tourset", {"Round", "Night"}));
    }
    // The first failure ends the writing; files written before it stay.
    for (const auto& [name, bytes] : files)
        if (!put(root, name, bytes))
            return false;
    // Split into folder and name only because put joins them again. Main places the seed beside
    // the http folder, not in it, and loads it from there once this returns.
    const fs::path seed(seedPath);
    return put(seed.parent_path().string(), seed.filename().string(), motionSeed(plan));
}

} // namespace dud::demorecorder
