/*
 * Reads the e-map's XML document into stDef_Position nodes, writes them back, and hands out free
 * indexes for new places and cameras. walkMap goes through the elements depth first and passes
 * each node to a visitor; the tree item the visitor returns becomes the parent item of the nodes
 * below. A node is tied to its element by sPath alone, which writeNode uses to store the
 * attributes. saveMap writes the nodes into the document and then the document to the file. Camera
 * names are taken from the system document and never stored in the map.
 */
#include <emap/MapDocument.h>

#include <consoleshared/CEnvObj.h>

#include <common/CXmlObj.h>
#include <platform/Debug.h>
#include <platform/LeadingNumber.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dud::emap {

std::string mapFilePath(CEnvObj& env) {
    // The folder text already ends with the separator.
    return env.m_F_s_GetConfigFolder() + kMapFileName;
}

// Reads the number from the last three characters: of "P012" it is "012". A shorter key is read
// whole, since size() - 3 would wrap around and make substr throw.
int32_t keyIndex(const std::string& key) {
    return dud::platform::leadingInt(std::string_view(key).substr(key.size() > 3 ? key.size() - 3 : 0));
}

namespace {

// Recorder 2 and camera 5 are looked up at "/root/NVR/N002/C005". Without a system document the
// name is empty.
std::string cameraName(const CXmlObj* system, int32_t recorder, int32_t camera) {
    if (!system)
        return {};
    char path[48];
    std::snprintf(path, sizeof path, "/root/NVR/N%03d/C%03d", recorder, camera);
    return system->m_F_s_GetValue(path, "Name", "");
}

int32_t intAttribute(pugi::xml_node element, const char* name, int32_t defaultValue) {
    const pugi::xml_attribute a = element.attribute(name);
    // As the document's own reads: missing or empty gives the default.
    return !a || !*a.value() ? defaultValue : CXmlObj::s_F_n_GetNodeValInt(element, name, defaultValue);
}

stDef_Position readNode(pugi::xml_node element, const CXmlObj* system, const std::string& path,
                        const std::string& key) {
    stDef_Position node;
    node.sPath = path;
    node.nIndex = keyIndex(key);
    // A missing type counts as a camera. Type, NVR and Cam have to be read before sName, which is
    // chosen by the first and looked up with the other two.
    node.nType = intAttribute(element, "Type", kTypeCamera);
    node.nNVR = intAttribute(element, "NVR", -1);
    node.nCam = intAttribute(element, "Cam", -1);
    // A camera's own "Name", if any, is never read: the name follows system.xml.
    node.sName = node.nType == kTypeCamera ? cameraName(system, node.nNVR, node.nCam)
                                           : element.attribute("Name").as_string("");
    node.nX = intAttribute(element, "PositionX", 0);
    node.nY = intAttribute(element, "PositionY", 0);
    node.nLayer = intAttribute(element, "Layer", -1);
    node.nPlaceCount = intAttribute(element, "PlaceCount", 0);
    node.nCamCount = intAttribute(element, "CamCount", 0);
    node.sMapPath = element.attribute("MapPath").as_string("");
    node.nRotate = intAttribute(element, "RotateAngle", 0);
    node.nLowBitrate = intAttribute(element, "LowBitrate", 1);
    node.sRemark = element.attribute("Remark").as_string("");
    return node;
}

// State shared by all levels of one walk. `any` tells walkMap whether an element was met, `cut`
// limits the depth message to one per walk. `visit` is a reference, so the visitor must outlive
// the walk.
struct Walk {
    const CXmlObj* system;
    const NodeVisitor& visit;
    bool any = false;
    bool cut = false;
};

// The elements below `element` (at `depth` below "root"), each read from its own node: the walk
// costs the same for every element however deep or wide the file is.
void walkBelow(Walk& walk, pugi::xml_node element, const std::string& path, int depth, QTreeWidgetItem* parentItem) {
    if (depth >= kMaxMapDepth) {
        // Reported only if an element is really left out; a place without children at the limit is
        // fine.
        if (!walk.cut && element.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })) {
            walk.cut = true;
            dud::platform::debugLine("Map.xml: places nested deeper than " + std::to_string(kMaxMapDepth) +
                                     " levels below root are not read (below " + path + ")");
        }
        return;
    }
    // A path names the first element of its key only: a repeated key reads that one again and
    // its children are not walked twice.
    std::unordered_map<std::string_view, pugi::xml_node> firstOfKey;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        // Comments and text of a hand-edited file are no nodes.
        if (child.type() != pugi::node_element)
            continue;
        walk.any = true;
        const std::string key = child.name();
        // The map's keys are views of the names inside the document, which outlive the loop. Views
        // of `key` would dangle after each round.
        const auto [first, fresh] = firstOfKey.try_emplace(child.name(), child);
        const std::string childPath = path + "/" + key;
        stDef_Position node = readNode(first->second, walk.system, childPath, key);
        node.hParentItem = parentItem;
        // The parent is visited before its children because they need its item.
        QTreeWidgetItem* item = walk.visit(node);
        if (fresh)
            walkBelow(walk, child, childPath, depth + 1, item);
    }
}

bool setText(CXmlObj& map, const std::string& path, const char* attr, const std::string& value) {
    return map.m_F_b_SetValue(path, attr, value);
}

bool setInt(CXmlObj& map, const std::string& path, const char* attr, int32_t value) {
    return map.m_F_b_SetValue(path, attr, value);
}

} // namespace

void walkMap(const CXmlObj& map, const CXmlObj* system, const std::string& path, QTreeWidgetItem* parentItem,
             const NodeVisitor& visit) {
    Walk walk {system, visit};
    if (const pugi::xml_node start = map.m_F_o_GetElement(path)) {
        // Counted from the document's root element, which has depth 0. A walk that starts at an
        // inner place therefore stops at the same level as a walk of the whole map.
        int depth = 0;
        for (pugi::xml_node up = start; up.parent() && up.parent().type() == pugi::node_element; up = up.parent())
            ++depth;
        walkBelow(walk, start, path, depth, parentItem);
    }
    // Only a walk from the top that met no element goes on: the visitor then gets a root map made
    // up here, so an empty or missing document still shows one node. The document itself is not
    // changed.
    if (walk.any || path != kRootPath)
        return;
    stDef_Position root;
    root.sName = "Map";
    root.nIndex = 0;
    root.nType = kTypeRootMap;
    root.nLayer = 0;
    root.sPath = kRootMapPath;
    root.hParentItem = parentItem;
    visit(root);
}

// Uses &= rather than &&, so the remaining attributes are still written after one has failed; the
// result is true only if all succeeded. For a camera no name is written, as readNode takes it from
// the system document.
bool writeNode(CXmlObj& map, const stDef_Position& node) {
    const std::string& p = node.sPath;
    bool ok = true;
    if (node.nType == kTypeCamera) {
        ok &= setInt(map, p, "Type", node.nType);
        ok &= setInt(map, p, "PositionX", node.nX);
        ok &= setInt(map, p, "PositionY", node.nY);
        ok &= setInt(map, p, "NVR", node.nNVR);
        ok &= setInt(map, p, "Cam", node.nCam);
        ok &= setInt(map, p, "RotateAngle", node.nRotate);
        ok &= setInt(map, p, "LowBitrate", node.nLowBitrate);
        ok &= setText(map, p, "Remark", node.sRemark);
        return ok;
    }
    ok &= setText(map, p, "Name", node.sName);
    ok &= setInt(map, p, "Type", node.nType);
    ok &= setInt(map, p, "Layer", node.nLayer);
    ok &= setInt(map, p, "PlaceCount", node.nPlaceCount);
    ok &= setInt(map, p, "CamCount", node.nCamCount);
    // The root map has no picture and no icon place; hand-written values there stay untouched.
    if (node.nType != kTypeRootMap) {
        ok &= setInt(map, p, "PositionX", node.nX);
        ok &= setInt(map, p, "PositionY", node.nY);
        ok &= setText(map, p, "MapPath", node.sMapPath);
    }
    ok &= setText(map, p, "Remark", node.sRemark);
    return ok;
}

namespace {

// The smallest index from `from` up that `used` does not hold.
int32_t smallestFree(const std::vector<int32_t>& used, int32_t from) {
    int32_t i = from;
    while (std::find(used.begin(), used.end(), i) != used.end())
        ++i;
    return i;
}

// -1 for an empty list makes the first new index 0.
int32_t largest(const std::vector<int32_t>& used) {
    return used.empty() ? -1 : *std::max_element(used.begin(), used.end());
}

} // namespace

// Goes on after the largest index and fills gaps only when the top is reached: {0, 1, 4} gives 5,
// not 2. With fewer siblings than kMaxSiblingPlaces a free index below the limit must exist;
// otherwise the result is -1.
int32_t newPlaceIndex(const std::vector<int32_t>& siblings) {
    if (siblings.size() >= size_t(kMaxSiblingPlaces))
        return -1;
    const int32_t next = largest(siblings) + 1;
    return next < kMaxSiblingPlaces ? next : smallestFree(siblings, 0);
}

// Returns up to `wanted` indexes, fewer when the place is full, so callers must check the size.
// Like newPlaceIndex it first counts up from the largest one. If `used` is {0, kMaxPlaceCameras -
// 1} and two are wanted, the top is already taken and the gaps give 1 and 2.
std::vector<int32_t> newCameraIndexes(const std::vector<int32_t>& used, size_t wanted) {
    std::vector<int32_t> out;
    int32_t previous = largest(used);
    bool filling = false;
    while (out.size() < wanted && used.size() + out.size() < size_t(kMaxPlaceCameras)) {
        int32_t next = previous + 1;
        if (filling || next >= kMaxPlaceCameras) {
            // Searching `used` is enough: filling only climbs, and with distinct indexes in `used`
            // the loop's bound ends it before it meets those given out at the top.
            next = smallestFree(used, filling ? next : 0);
            filling = true;
        }
        out.push_back(next);
        previous = next;
    }
    return out;
}

// True for real descendants only: "/root/P000/P001" is below "/root/P000", but "/root/P000" itself
// and "/root/P0001" are not. The size test comes first and keeps the index of the '/' in range.
bool isBelow(const std::string& path, const std::string& placePath) {
    return path.size() > placePath.size() + 1 && path.compare(0, placePath.size(), placePath) == 0 &&
           path[placePath.size()] == '/';
}

// Null entries are skipped. Nothing is removed here: elements whose nodes are not in `nodes` stay
// in the document. If a node cannot be stored the file is not written, though `map` may already
// hold part of the changes.
bool saveMap(CXmlObj& map, const std::vector<const stDef_Position*>& nodes, const std::string& file,
             std::string& error) {
    error.clear();
    bool ok = true;
    // Places first so that a camera's element always finds its parent.
    for (const bool cameras : {false, true})
        for (const stDef_Position* node : nodes)
            if (node && (node->nType == kTypeCamera) == cameras)
                ok &= writeNode(map, *node);
    if (!ok) {
        error = "\"" + file + "\": the map document could not be updated.";
        return false;
    }
    // Successful calls do not reset errno, so an old value could otherwise be reported as the
    // reason.
    errno = 0;
    if (map.m_F_b_Save(file))
        return true;
    // Copied at once, before building the message can change it.
    const int err = errno;
    error = "\"" + file + "\" cannot be written: " + (err ? std::strerror(err) : "unknown error") + ".";
    return false;
}

} // namespace dud::emap
