#pragma once
// The bytes of one message between programs: a 16-byte header and the payload.

#include <cstdint>
#include <string>

namespace dud::platform::internal {

#pragma pack(push, 1)
struct MessageHeader {
    uint32_t magic;    // kMessageMagic
    uint32_t kind;
    uint32_t length;   // payload bytes that follow
    uint32_t flags;    // kWantsHandled: the sender waits for kAckHandled
};
#pragma pack(pop)
static_assert(sizeof(MessageHeader) == 16);

inline constexpr uint32_t kMessageMagic = 0x4D445544;  // "DUDM"
inline constexpr uint32_t kWantsHandled = 1;
inline constexpr char kAckQueued = 0x05;
inline constexpr char kAckHandled = 0x06;

// Socket path of a window id; "" when no runtime folder or the path is too long.
std::string endpointPath(uint64_t id);

} // namespace dud::platform::internal
