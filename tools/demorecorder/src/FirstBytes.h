#pragma once
// What a connection to the demo recorder's HTTP port carries, told apart by its first bytes as an
// embedded recorder does: remote playback packets begin with "$St#", RTSP tunnelled through HTTP
// is a request with an "x-sessioncookie" header, anything else is a request for a document. A head
// ends as the documents side frames it (nvrhttp/HeadEnd.h): one it refuses goes to it at once. A
// tunnel's head is framed here once: its end by that rule, its lines cut by HeadLines.h's, and it
// goes on as cut (the RTSP side's gate takes it so, never framing it again).

#include "HeadLines.h"

#include <cstddef>

namespace dud::demorecorder {

enum class PortUse { Undecided, Playback, RtspTunnel, Documents };

// The most of a request head looked at; a longer head goes to the documents side.
constexpr size_t kMaxHead = 16384;

struct Sorted {
    PortUse use = PortUse::Undecided;
    // A tunnel's: the bytes of its head (to be taken off the connection) and its lines.
    size_t headBytes = 0;
    HeadLines head;
};

// From the bytes received so far: Undecided until they tell.
Sorted classify(const char* bytes, size_t length);

} // namespace dud::demorecorder
