#pragma once
// The passes that keep the configuration from naming cameras that were switched off or removed:
// group and division members, their counts and stream choice, the saved tile orders, and the
// camera icons of the map document. Plain document transforms; the caller saves and reloads.

#include <common/CXmlObj.h>

#include <functional>
#include <string>

namespace dud::console {

// Whether camera `cam` of recorder `nvr` is switched on (its Enable present and not 0).
bool cameraEnabled(const CXmlObj& system, int nvr, int cam);

// Rewrites every "Div00".."Div06" tile order of the children of `root`: at most the layout's tile
// count of entries, each kept when keep(element, nvr, cam) says so, else -01:-01. Nothing when the
// document is not open.
void rewriteTileOrders(CXmlObj& system, const std::string& root,
                       const std::function<bool(pugi::xml_node element, int nvr, int cam)>& keep);

// Members of switched-off cameras removed, the embedded recorders' LowBitrate copied to the
// members, Count rewritten, tile orders of recorders, groups and divisions rewritten. False (and
// nothing changed) when the document is not open.
bool repairConfig(CXmlObj& system);

// Removes the map's camera nodes whose camera is not switched on and adjusts every CamCount.
// False (and nothing changed) when either document is not open: with no configuration every
// camera would read as switched off.
bool pruneMapNodes(CXmlObj& map, const CXmlObj& system);

} // namespace dud::console
