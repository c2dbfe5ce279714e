#pragma once
// The demo recorder's pictures: per camera and stream quality a loop of moving test pictures with
// the camera's name and the loop's running time burnt in, encoded once as H.264; and the G.711
// sound loop.

#include <recfixture/RecFixture.h>

#include <string>
#include <vector>

namespace dud::demorecorder {

struct Quality {
    int width, height, fps, bitRate;
    const char* label;
};
constexpr Quality kMainQuality {640, 360, 15, 600'000, "main"};
constexpr Quality kSubQuality {320, 180, 15, 200'000, "sub"};
// The recordings: small and slow, so two hours of many cameras stay small on disk.
constexpr Quality kRecordedQuality {320, 180, 5, 0, "recorded"};
constexpr int kLoopSeconds = 4;

// The loop of camera `index` (its name `name`) at `quality`: kLoopSeconds of pictures, a key frame
// every `gopSeconds`, the first one a key frame so the loop plays on from its start.
std::vector<test::EncodedFrame> encodeLoop(int index, const std::string& name, const Quality& quality,
                                           int gopSeconds = 1);

// Paints one picture on the calling thread and throws it away: the font libraries under the painter
// (fontconfig's configuration, HarfBuzz's shaping tables) set themselves up on first use, without
// a lock of their own around it, so that first use is made here before encodeLoop runs on several
// threads at once.
void paintOnce();

// kLoopSeconds of G.711 mu-law in 40 ms blocks (a 400 Hz tone).
std::vector<test::EncodedFrame> soundLoop();

} // namespace dud::demorecorder
