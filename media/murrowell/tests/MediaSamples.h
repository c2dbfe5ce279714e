#pragma once
// Small real streams for the decoder tests and benchmarks: made with the ffmpeg program at run time
// and cut into frames the way the encoded rings hold them.

#include <cstdint>
#include <string>
#include <vector>

namespace dud::test {

using Bytes = std::vector<uint8_t>;

// Runs ffmpeg (from PATH) with the arguments; false when it cannot start or fails.
bool runFfmpeg(const std::vector<std::string>& args, int timeoutMs = 60000);
Bytes readFile(const std::string& path);

// An H.264 Annex B stream cut into access units. SPS and PPS are taken out and kept apart (the
// last ones seen), as the ring stores them; every other NAL unit stays in its frame with its
// start code.
struct H264Frames {
    Bytes sps;
    Bytes pps;
    std::vector<Bytes> frames;
    std::vector<bool> isKey;
};
H264Frames splitH264(const Bytes& stream);

// An MPEG-4 Part 2 elementary stream cut into frames; configuration headers stay in front of the
// frame that follows them.
std::vector<Bytes> splitMpeg4(const Bytes& stream);

// Concatenated JPEG pictures cut at each start-of-image marker.
std::vector<Bytes> splitJpeg(const Bytes& stream);

} // namespace dud::test
