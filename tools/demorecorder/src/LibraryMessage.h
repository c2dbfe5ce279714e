#pragma once
// The RTSP side's units as the library's messages, and the library's messages as a peer reads them.

#include "RequestGate.h"

#include <gst/rtsp/gstrtspmessage.h>

#include <string>

namespace dud::demorecorder {

// A unit the gate framed as the message the library handles (gst_rtsp_message_free() it).
GstRTSPMessage* libraryMessage(const Framed& unit);

// What the library sends as the peer reads it: a response, with one Content-Length for its body,
// or interleaved data; empty for anything else (data too long to interleave too).
std::string peerBytes(GstRTSPMessage* message);

} // namespace dud::demorecorder
