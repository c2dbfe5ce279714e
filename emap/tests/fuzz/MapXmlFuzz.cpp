// "Map.xml" (which a configuration backup restores) over arbitrary bytes: the walk the map viewer
// and the setting dialog make over it, and each node written back into a copy of the document.
#include <emap/MapDocument.h>

#include <common/CXmlObj.h>

#include <string>
#include <vector>

namespace {

const CXmlObj& systemDocument() {
    static const CXmlObj* doc = [] {
        auto* d = new CXmlObj;
        d->m_F_b_LoadXML("<root><NVR><N000><C000 Name='Gate'/><C001 Name='Yard'/></N000></NVR></root>");
        return d;
    }();
    return *doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CXmlObj map;
    if (!map.m_F_b_LoadXML(std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    std::vector<stDef_Position> nodes;
    dud::emap::walkMap(map, &systemDocument(), dud::emap::kRootPath, nullptr, [&](stDef_Position& node) {
        // A cap of our own: a document of deep nesting must not make this target's memory grow.
        if (nodes.size() < 4096)
            nodes.push_back(node);
        return static_cast<QTreeWidgetItem*>(nullptr);
    });
    CXmlObj copy;
    copy.m_F_b_LoadXML("<root/>");
    for (const stDef_Position& node : nodes) {
        dud::emap::keyIndex(node.sPath);
        dud::emap::writeNode(copy, node);
    }
    return 0;
}
