#pragma once
// The header in front of every entry of the encoded video and audio rings.

#include <cstdint>

namespace nsRecord {

#pragma pack(push, 1)
struct st_FrameHeader {
    uint64_t nLen;   // payload bytes; the payload follows the header directly
    uint64_t nTime;  // the writer's time stamp of the frame
    uint32_t nFlag;  // emFlag_ bits; bits 16-31 of a key frame: SPS + PPS length
};
#pragma pack(pop)
static_assert(sizeof(st_FrameHeader) == 20);
static_assert(alignof(st_FrameHeader) == 1, "headers sit at any offset of a ring");

// What a ring reader hands out: a copy of an entry's header, taken once from the mapping and
// checked against the slot, and where the payload lies. Another process may rewrite the header
// in the mapping at any time, so only this copy's length may be used.
struct st_FrameRef {
    st_FrameHeader stHeader;
    const uint8_t* pPayload;   // stHeader.nLen bytes inside the mapping
};

constexpr uint32_t emFlag_KeyFrame = 0x80;
constexpr uint32_t emFlag_ParamSets = 0x100;  // H.264 key frame and its stored SPS and PPS

} // namespace nsRecord
