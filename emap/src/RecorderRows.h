#pragma once
// The texts of a recorder's row in the map camera dialog's recorder list, read from system.xml.
// Kind numbers outside their name tables (a hand-edited file) show as the raw number.

#include <string>
#include <vector>

class CXmlObj;

namespace dud::emap::internal {

// Columns: key, name, camera count, type, IP, HTTP port, address kind, MAC, RTSP port, stream
// type, playback port, KIRV, remark. `key` is the recorder's element below "/root/NVR".
std::vector<std::string> recorderRow(const CXmlObj& system, const std::string& key);

} // namespace dud::emap::internal
