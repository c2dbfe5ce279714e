#pragma once
// The bytes the child writes and the tests expect, made from the frame's place so that a frame
// read from the wrong group or slot shows at once.

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> framePayload(int group, int frame, int length) {
    std::vector<uint8_t> v(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint8_t>(group * 31 + frame * 7 + i);
    return v;
}

// Frame `frame` of group `group`: frame 0 is the key frame; sizes vary so offsets do too.
inline int frameLength(int group, int frame) { return 100 + (group * 13 + frame * 37) % 900; }
inline uint64_t frameTime(int group, int frame) { return 1000000ull + group * 1000ull + frame * 10ull; }

constexpr int kAudioFrame = 400;
