#pragma once
// The bytes of one message between programs: a 16-byte header and the payload; and the files of
// an endpoint.

#include <cstdint>
#include <functional>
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

// An endpoint's owner holds a lock on a companion file ("<name>.lock" beside "<name>.sock") for
// the socket's whole life, from before the bind until after the unlink. Only that lock tells a
// socket whose owner has ended: process ids are reused and not seen across pid namespaces, and
// a socket between its bind and its listen refuses connections while its owner runs.

// Takes the lock of the endpoint at `socketPath` (making its lock file); the descriptor, held
// until releaseEndpoint(). -1 when it is still taken after `waitMs` (a sweep holds a lock only
// while it removes an ended endpoint; a live owner holds it for good).
int lockEndpoint(const std::string& socketPath, int waitMs);

// Unlinks the socket, then its lock file, then lets the lock go.
void releaseEndpoint(int lockFd, const std::string& socketPath);

// Removes the endpoints of this user (of any namespace) whose owner holds the lock no longer,
// and their lock files: each unlinked while this sweep holds its lock, so a newcomer that takes
// the same name waits until the old one is gone. `beforeRemoval` (tests) runs for each with the
// lock held. How many were removed.
int removeEndedEndpoints(const std::function<void(const std::string& socketPath)>& beforeRemoval = {});

} // namespace dud::platform::internal
