#pragma once
// Map.xml: one root map "Map" below "root", places "P%03d" nested up to three layers below it,
// cameras "C%03d" on the places; every datum is an attribute. The file is outside data: any
// element name and any attribute text is read without harm (numbers that do not parse read 0).

#include <emap/MarrowinExport.h>
#include <emap/stDef_Position.h>

#include <functional>
#include <string>
#include <vector>

class CEnvObj;
class CXmlObj;

namespace dud::emap {

enum NodeType : int32_t {
    kTypeRootMap = 0,
    kTypePlace = 1,      // layer 1
    kTypeSubPlace = 2,   // layer 2 or 3
    kTypeCamera = 3,
};

inline constexpr const char* kMapFileName = "Map.xml";
inline constexpr const char* kRootPath = "/root";
inline constexpr const char* kRootMapPath = "/root/Map";

// The configuration folder's "Map.xml".
MARROWIN_EXPORT std::string mapFilePath(CEnvObj& env);

// Called for each node in walk order with the record filled and its parent item set; returns
// the node's own tree item (null is allowed), which its children get as their parent item.
using NodeVisitor = std::function<QTreeWidgetItem*(stDef_Position& node)>;

// How deep the walk reads, in element levels below "root". The dialogs make five: the root map,
// three layers of places and the cameras on them; a hand-made or hostile file may nest without
// end, and deeper elements are left out with one diagnostic line.
inline constexpr int kMaxMapDepth = 10;

// Walks the elements below `path` depth first, parents before children, siblings in document
// order, at most kMaxMapDepth levels below "root"; each element costs the same however deep or
// wide the file is. A repeated key is visited again as its first element (its path names that
// one) without walking the first's children twice. An element without "Type" is a camera; a camera's name is "Name" of
// "/root/NVR/N%03d/C%03d" in `system` (empty when missing or `system` is null; the caller holds
// its lock). When `path` is "/root" and it has no element below it, one in-memory root map
// ("Map", type 0, layer 0) is visited instead.
MARROWIN_EXPORT void walkMap(const CXmlObj& map, const CXmlObj* system, const std::string& path,
                             QTreeWidgetItem* parentItem, const NodeVisitor& visit);

// The number in the last three characters of a key ("P016": 16, "Map": 0).
MARROWIN_EXPORT int32_t keyIndex(const std::string& key);

// Writes a node's attributes at its path (creating its element as the last child of its
// parent): maps and places "Name", "Type", "Layer", "PlaceCount", "CamCount", then unless it is
// the root map "PositionX", "PositionY", "MapPath", then "Remark"; cameras "Type", "PositionX",
// "PositionY", "NVR", "Cam", "RotateAngle", "LowBitrate", "Remark". Existing attributes keep
// their place. False when the document is not open or a value could not be set.
MARROWIN_EXPORT bool writeNode(CXmlObj& map, const stDef_Position& node);

inline constexpr int32_t kMaxSiblingPlaces = 16;
inline constexpr int32_t kMaxPlaceCameras = 64;

// The index of a new place beside siblings using `siblings`: one above the largest (0 when none),
// or when that reaches the limit the smallest unused one; -1 when the parent is full.
MARROWIN_EXPORT int32_t newPlaceIndex(const std::vector<int32_t>& siblings);

// The indexes of up to `wanted` new cameras on a place whose kept cameras use `used`: each one
// above the one before, and once that reaches the limit the smallest unused from 0 up. Fewer
// come back when the place would pass its limit.
MARROWIN_EXPORT std::vector<int32_t> newCameraIndexes(const std::vector<int32_t>& used, size_t wanted);

// True when `path` lies below `placePath` ("/root/Map/P001/C000" below "/root/Map/P001"; a
// sibling key such as "P011" is not below "P001").
MARROWIN_EXPORT bool isBelow(const std::string& path, const std::string& placePath);

// Writes every map and place node, then every camera node, into `map` and saves it to `file`.
// On failure `error` names the file and the reason and the file is left as it was.
MARROWIN_EXPORT bool saveMap(CXmlObj& map, const std::vector<const stDef_Position*>& nodes, const std::string& file,
                             std::string& error);

} // namespace dud::emap
