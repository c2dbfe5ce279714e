#pragma once
// What the peer of a connection has not taken of the bytes sent to it. Over a Unix socket the
// socket's own send queue tells it all: it counts what lies unread at the peer. Over TCP it holds
// only what the peer's kernel has not acknowledged, which on loopback is at once nothing; the
// rest lies unread in the peer's socket, which on this host the kernel is asked about
// (sock_diag), as `ss` shows it.

#include <cstdint>

namespace dud::nvrhttp {

// Bytes sent on `fd` that its peer has not read, as far as can be told: a peer elsewhere (or a
// kernel that does not answer) counts what its kernel has not acknowledged alone.
int64_t untakenBytes(int fd);

} // namespace dud::nvrhttp
