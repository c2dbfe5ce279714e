#pragma once
// Decoded pictures of the recording fixture, as the playback engine hands them to the search:
// one flat colour each (colourOf(i)), planar YV12 behind a 44-byte picture header.

#include <fennick/SmartSearch.h>

#include <cstdint>
#include <vector>

namespace dud::test {

struct FixtureFrame {
    SearchPictureHeader header;
    std::vector<uint8_t> pixels;
};

// `count` frames of width x height, picture i in colour i (the table repeats every eight); throws
// when the fixture does not decode into exactly that many.
std::vector<FixtureFrame> decodedFixtureFrames(int count, int width = 320, int height = 240);

// A copy of `frame` whose 10 x 10 cells `cells` (numbered row by row over 32 columns of a 320 x 240
// picture) have their luma raised by `delta`.
FixtureFrame withChangedCells(const FixtureFrame& frame, const std::vector<int>& cells, int delta = 80);

} // namespace dud::test
