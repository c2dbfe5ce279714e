#pragma once
// The channel limits of the whole family: recorders 0-15, cameras 0-63 on each, streams 0 (main)
// and 1 (sub). Shared-memory names, record tables and demand indices are laid out by them.

namespace dud::consoleshared {

inline constexpr int kMaxRecorders = 16;
inline constexpr int kMaxCameras = 64;      // per recorder
inline constexpr int kMaxStreams = 2;       // per camera

// Whether (recorder, camera, stream) names a channel inside the limits.
constexpr bool isChannel(int recorder, int camera, int stream) {
    return recorder >= 0 && recorder < kMaxRecorders && camera >= 0 && camera < kMaxCameras && stream >= 0 &&
           stream < kMaxStreams;
}

} // namespace dud::consoleshared
