/*
 * Brings the places that name cameras back in line with the recorder elements of the system
 * document. repairConfig first clears group and division members and then passes the recorder,
 * group and division roots to rewriteTileOrders, answering both passes from one CameraAnswers
 * cache. pruneMapNodes applies the same Enable test to a second document by walking its tree from
 * the top. The functions change the documents in memory only, and those that remove nodes loop
 * over a snapshot from childElements.
 */
#include "ConfigRepair.h"

#include <console/SystemXml.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/RecorderEntry.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace dud::console {

namespace {

constexpr int kLayouts = 7;

std::string cameraPath(int nvr, int cam)
{
    return QString::asprintf("/root/NVR/N%03d/C%03d", nvr, cam).toStdString();
}

// `missing` comes back only when the attribute is absent; one that is present but holds no number
// reads 0.
int attrInt(pugi::xml_node node, const char* name, int missing)
{
    const pugi::xml_attribute attr = node.attribute(name);
    return attr ? attr.as_int(0) : missing;
}

// The first path part is skipped without a comparison, because the walk starts at the document
// element. A step that is not found ends in a null node, for which childElements returns an empty
// list.
pugi::xml_node element(CXmlObj& document, const std::string& root)
{
    pugi::xml_node node = document.m_F_p_GetDOC()->document_element();
    const QStringList parts = QString::fromStdString(root).split('/', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < parts.size() && node; ++i)
        node = node.child(parts[i].toUtf8().constData());
    return node;
}

// Callers remove nodes while they loop, which would cut a live next_sibling chain, so the handles
// are collected first.
std::vector<pugi::xml_node> childElements(pugi::xml_node node)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            out.push_back(child);
    return out;
}

void pruneNode(pugi::xml_node node, const CXmlObj& system)
{
    // The new CamCount is the stored one less the removals, not a recount: 5 with two cameras
    // removed becomes 3.
    int count = attrInt(node, "CamCount", 0);
    for (pugi::xml_node child : childElements(node)) {
        if (!QString::fromUtf8(child.name()).contains('C'))
            continue;
        // Missing numbers read -1 here, so the lookup goes to N-01/C-01 and not to camera 0 of
        // recorder 0.
        if (!cameraEnabled(system, attrInt(child, "NVR", -1), attrInt(child, "Cam", -1))) {
            node.remove_child(child);
            --count;
        }
    }
    (node.attribute("CamCount") ? node.attribute("CamCount") : node.append_attribute("CamCount")).set_value(count);
    for (pugi::xml_node child : childElements(node))
        pruneNode(child, system);
}

// The repair asks about the same few cameras thousands of times while the recorder elements stay
// as they are: each answer is read from the document once.
class CameraAnswers {
public:
    explicit CameraAnswers(const CXmlObj& system) : m_system(system) {}

    int enable(int nvr, int cam)
    {
        // try_emplace adds only a new key, so `added` tells a camera not yet asked about from one
        // whose stored answer is 0.
        const auto [at, added] = m_enable.try_emplace(key(nvr, cam), 0);
        if (added)
            at->second = m_system.m_F_n_GetValueInt(cameraPath(nvr, cam), "Enable", 0);
        return at->second;
    }
    bool embedded(int nvr)
    {
        const auto [at, added] = m_type.try_emplace(nvr, 0);
        if (added)
            at->second = m_system.m_F_n_GetValueInt(dud::consoleshared::recorderEntryPath(nvr), "Type", 0);
        return at->second == 1;
    }
    // The reference stays valid while more answers are added, since unordered_map does not move
    // its elements.
    const std::string& lowBitrate(int nvr, int cam)
    {
        const auto [at, added] = m_low.try_emplace(key(nvr, cam));
        if (added)
            at->second = m_system.m_F_s_GetValue(cameraPath(nvr, cam), "LowBitrate", "");
        return at->second;
    }

private:
    // The cast to uint32_t keeps a negative camera from spreading its sign into the recorder half:
    // (1, -1) gives 0x1FFFFFFFF.
    static int64_t key(int nvr, int cam) { return (int64_t(nvr) << 32) | uint32_t(cam); }

    const CXmlObj& m_system;
    std::unordered_map<int64_t, int> m_enable;
    std::unordered_map<int, int> m_type;
    std::unordered_map<int64_t, std::string> m_low;
};

} // namespace

bool cameraEnabled(const CXmlObj& system, int nvr, int cam)
{
    return system.m_F_n_GetValueInt(cameraPath(nvr, cam), "Enable", 0) != 0;
}

void rewriteTileOrders(CXmlObj& system, const std::string& root,
                       const std::function<bool(pugi::xml_node element, int nvr, int cam)>& keep)
{
    if (!system.m_F_b_IsOpen())
        return;
    for (pugi::xml_node item : childElements(element(system, root))) {
        for (int layout = 0; layout < kLayouts; ++layout) {
            const std::string name = divAttributeName(layout);
            pugi::xml_attribute attr = item.attribute(name.c_str());
            if (!attr || !*attr.value())
                continue;
            // Saved entries count up to the layout's tiles; a shorter order stays short.
            const size_t saved = size_t(std::count(attr.value(), attr.value() + std::strlen(attr.value()), ',') + 1);
            std::vector<TileCamera> tiles;
            parseTileOrder(attr.value(), CPreDef::s_nDivWndCountArray[layout], tiles);
            // One comma means two saved entries, so a four-tile layout keeps at most two; min also
            // stops the list from growing.
            tiles.resize(std::min(saved, tiles.size()));
            // A refused entry is blanked in place, so the tiles after it keep their positions.
            for (TileCamera& tile : tiles)
                if (!keep(item, tile.nvr, tile.cam))
                    tile = TileCamera{};
            attr.set_value(formatTileOrder(tiles).c_str());
        }
    }
}

bool repairConfig(CXmlObj& system)
{
    if (!system.m_F_b_IsOpen())
        return false;
    // The cache stays true for the whole run: the passes below change members, counts and tile
    // orders, but no Enable, Type or LowBitrate of a recorder or camera.
    CameraAnswers cameras(system);
    for (const char* root : {"/root/Group", "/root/Division"}) {
        for (pugi::xml_node item : childElements(element(system, root))) {
            for (pugi::xml_node member : childElements(item)) {
                const int nvr = attrInt(member, "NVR", 0);
                const int cam = attrInt(member, "Cam", 0);
                const int enable = cameras.enable(nvr, cam);
                // Only Enable 0 removes a member, and only Enable 1 on a recorder of Type 1 copies
                // the stream choice. Other values leave the member as it is.
                if (enable == 0) {
                    item.remove_child(member);
                } else if (enable == 1 && cameras.embedded(nvr)) {
                    (member.attribute("LowBitrate") ? member.attribute("LowBitrate")
                                                    : member.append_attribute("LowBitrate"))
                        .set_value(cameras.lowBitrate(nvr, cam).c_str());
                }
            }
            // Counted after the removals, so three members with one switched off store "2".
            const std::string count = std::to_string(childElements(item).size());
            (item.attribute("Count") ? item.attribute("Count") : item.append_attribute("Count")).set_value(count.c_str());
        }
    }
    for (const char* root : {"/root/NVR", "/root/Group", "/root/Division"})
        rewriteTileOrders(system, root, [&cameras](pugi::xml_node, int nvr, int cam) {
            return cameras.enable(nvr, cam) != 0;
        });
    return true;
}

bool pruneMapNodes(CXmlObj& map, const CXmlObj& system)
{
    if (!map.m_F_b_IsOpen() || !system.m_F_b_IsOpen())
        return false;
    pugi::xml_node top = element(map, "/root/Map");
    // A map without a Map element also returns false, which keeps m_S_ApplyRecorderChange from
    // saving it.
    if (!top)
        return false;
    pruneNode(top, system);
    return true;
}

} // namespace dud::console
