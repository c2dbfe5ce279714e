#pragma once
// A stand-in for the smart-search call set: a dialog handle is a FakeSearchDialog whose answers
// the test sets and whose calls it reads back.

#include <fennick/SmartSearch.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace dud::test {

struct HandedPicture {
    int index;
    SearchTime time;
    bool picture;
    int width;
    uint32_t sizeImage;
    uint8_t firstLuma;
};

struct FakeSearchDialog {
    int camera = 0;
    int interval = 500;
    SearchTimeArray times;
    bool perSecond = false;
    // Detect answers true for a frame time this returns true for.
    std::function<bool(SearchTime)> motionAt = [](SearchTime) { return false; };

    // Guards pictures and detected: the engine hands them over from its threads.
    std::mutex lock;
    std::vector<HandedPicture> pictures;
    std::vector<SearchTime> detected;
    std::atomic<int> pauses {0};
    std::atomic<int> stops {0};
};

} // namespace dud::test
