#pragma once
// Decodes a whole sound file (any container and codec FFmpeg reads) into interleaved 16-bit PCM
// at a fixed rate and channel count, for the audio-file player to play and repeat from memory.

#include <cstdint>
#include <string>
#include <vector>

namespace dud::oskavel::internal {

constexpr int kDecodedRate = 44100;
constexpr int kDecodedChannels = 2;
// Longer sounds are cut here: an alarm sound is seconds long, and a whole file sits in memory.
constexpr int kMaxDecodedSeconds = 600;

// False, with a diagnostic line, when the file has no audio stream that decodes.
bool decodeAudioFile(const std::string& path, std::vector<int16_t>& pcm);

} // namespace dud::oskavel::internal
