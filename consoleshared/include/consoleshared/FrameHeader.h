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

constexpr uint32_t emFlag_KeyFrame = 0x80;
constexpr uint32_t emFlag_ParamSets = 0x100;  // H.264 key frame and its stored SPS and PPS

} // namespace nsRecord
