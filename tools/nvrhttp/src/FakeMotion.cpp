#include <nvrhttp/FakeMotion.h>

#include <platform/XmlPath.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace dud::nvrhttp {

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

struct Camera {
    Attributes values;               // of "Cam%03d", MotionDataCount left out (it is counted)
    std::vector<Attributes> windows; // by position
};

std::mutex g_mutex; // guards g_cameras: each connection answers on its own thread
std::map<int, Camera> g_cameras;

std::string& valueOf(Attributes& attributes, const std::string& name) {
    for (auto& [key, value] : attributes)
        if (key == name)
            return value;
    attributes.emplace_back(name, std::string());
    return attributes.back().second;
}

int intOf(Attributes& attributes, const std::string& name) { return std::atoi(valueOf(attributes, name).c_str()); }

Attributes attributesOf(const pugi::xml_node& node) {
    Attributes out;
    for (const pugi::xml_attribute& a : node.attributes())
        out.emplace_back(a.name(), a.value());
    return out;
}

// The window whose Index is `index` (whole digits, as the list reply spells it); the end when none
// has it.
std::vector<Attributes>::iterator windowByIndex(Camera& camera, const std::string& index) {
    for (auto it = camera.windows.begin(); it != camera.windows.end(); ++it)
        if (valueOf(*it, "Index") == index)
            return it;
    return camera.windows.end();
}

// The longest value kept: the console writes its whole update request into a 5000-byte buffer,
// so none of the values it sends is longer.
constexpr size_t kMostValueBytes = 5000;

// A value the list reply can carry as XML 1.0 text as it is, no longer than the console sends.
bool isPlainText(const std::string& value) {
    return value.size() <= kMostValueBytes && platform::isPlainXmlText(value);
}

std::string listReply(int number, Camera& camera) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    char name[32];
    std::snprintf(name, sizeof name, "Cam%03d", number);
    pugi::xml_node cam = root.append_child(name);
    for (const auto& [key, value] : camera.values)
        cam.append_attribute(key.c_str()) = value.c_str();
    cam.append_attribute("MotionDataCount") = static_cast<unsigned>(camera.windows.size());
    for (size_t i = 0; i < camera.windows.size(); ++i) {
        std::snprintf(name, sizeof name, "MotionData%03zu", i);
        pugi::xml_node entry = cam.append_child(name);
        for (const auto& [key, value] : camera.windows[i])
            entry.append_attribute(key.c_str()) = value.c_str();
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return out.str();
}

// A new window from the recorder's template, with the smallest Index no window uses.
Attributes templateWindow(Camera& camera) {
    std::set<int> used;
    for (Attributes& w : camera.windows)
        used.insert(intOf(w, "Index"));
    int index = 0;
    while (used.count(index))
        ++index;
    return {{"Index", std::to_string(index)}, {"Name", "Motion" + std::to_string(index)},
            {"WindowType", "include"}, {"Left", "0"}, {"Top", "0"}, {"Right", "32"}, {"Bottom", "24"},
            {"ObjectSize", "10"}, {"Sensitivity", "50"}};
}

// "Motion.M<index>.<key>" into its parts, the index whole digits without a leading zero (as a
// window's Index is written); false for another name.
bool windowKey(const std::string& name, std::string& index, std::string& key) {
    static const std::string prefix = "Motion.M";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const size_t dot = name.find('.', prefix.size());
    if (dot == std::string::npos || dot == prefix.size())
        return false;
    index = name.substr(prefix.size(), dot - prefix.size());
    if (!std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (index.size() > 1 && index[0] == '0'))
        return false;
    key = name.substr(dot + 1);
    return !key.empty();
}

} // namespace

bool loadMotionSeed(const std::string& path) {
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str()))
        return false;
    std::lock_guard lock(g_mutex);
    for (const pugi::xml_node& cam : doc.child("root").children()) {
        const std::string name = cam.name();
        if (name.rfind("Cam", 0) != 0)
            continue;
        Camera camera;
        for (const auto& attribute : attributesOf(cam))
            if (attribute.first != "MotionDataCount")
                camera.values.push_back(attribute);
        for (const pugi::xml_node& window : cam.children())
            camera.windows.push_back(attributesOf(window));
        g_cameras[std::atoi(name.c_str() + 3)] = std::move(camera);
    }
    return true;
}

std::string answerMotionConfig(const std::map<std::string, std::string>& query) {
    auto field = [&](const char* name) {
        const auto it = query.find(name);
        return it == query.end() ? std::string() : it->second;
    };
    std::lock_guard lock(g_mutex);
    const auto found = g_cameras.find(std::atoi(field("camera").c_str()));
    if (field("camera").empty() || found == g_cameras.end())
        return "Error";
    Camera& camera = found->second;
    const std::string action = field("action");
    if (action == "list")
        return listReply(found->first, camera);
    if (action == "add") {
        if (int(camera.windows.size()) >= intOf(camera.values, "MaxMotionWnd"))
            return "Error";
        camera.windows.push_back(templateWindow(camera));
        return "OK";
    }
    if (action == "remove") {
        std::string index, key;
        const std::string group = field("group");
        const auto window = windowKey(group + ".x", index, key) ? windowByIndex(camera, index) : camera.windows.end();
        if (window == camera.windows.end())
            return "Error";
        camera.windows.erase(window);
        return "OK";
    }
    if (action == "update") {
        // Only the values the console's update sends, of windows that exist: a name it sends with
        // an "&" in it makes stray keys, which are passed over while the rest is kept; so is a
        // value the list reply could not carry as it is, or longer than the console sends.
        static const std::set<std::string> kept = {"Left", "Top",         "Right",      "Bottom",
                                                   "Name", "Sensitivity", "ObjectSize", "WindowType"};
        for (const auto& [name, value] : query) {
            std::string index, key;
            if (!windowKey(name, index, key) || !kept.count(key) || !isPlainText(value))
                continue;
            const auto window = windowByIndex(camera, index);
            if (window != camera.windows.end())
                valueOf(*window, key) = value;
        }
        return "OK";
    }
    return "Error";
}

} // namespace dud::nvrhttp
