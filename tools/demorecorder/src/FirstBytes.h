#pragma once
// What a connection to the demo recorder's HTTP port carries, told apart by its first bytes as an
// embedded recorder does: remote playback packets begin with "$St#", RTSP tunnelled through HTTP
// is a request with an "x-sessioncookie" header, anything else is a request for a document. A head
// ends as the documents side frames it (nvrhttp/HeadEnd.h): one it refuses goes to it at once.

#include <cstddef>

namespace dud::demorecorder {

enum class PortUse { Undecided, Playback, RtspTunnel, Documents };

// The most of a request head looked at; a longer head goes to the documents side, which refuses it.
constexpr size_t kMaxHead = 16384;

// From the bytes received so far: Undecided until they tell.
PortUse classify(const char* bytes, size_t length);

} // namespace dud::demorecorder
