#pragma once
// Byte-level helpers for the elementary streams the client receives: NAL units of H.264 access
// units in Annex B form, MPEG-4 picture types, and credentials hidden in URLs for diagnostics.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dud::skelldar::internal {

struct NalUnit {
    const uint8_t* data;   // the unit without its start code
    size_t size;
    int type;              // nal_unit_type (low 5 bits of the first byte)
};

// The NAL units of an Annex B buffer (3- or 4-byte start codes); bytes before the first start
// code are ignored. Empty units are skipped.
std::vector<NalUnit> splitAnnexB(const uint8_t* data, size_t size);

// True when an MPEG-4 part 2 buffer holds an intra-coded VOP.
bool isMpeg4KeyFrame(const uint8_t* data, size_t size);
// True when it carries a video object layer header (start code 0x20-0x2F).
bool hasMpeg4Config(const uint8_t* data, size_t size);

// The URL with any "user:password@" replaced by "***@", for diagnostics.
std::string redactCredentials(std::string_view text);

// The URL with its port replaced (for tunnelling through another port of the same host).
std::string replacePort(const std::string& url, int port);

} // namespace dud::skelldar::internal
