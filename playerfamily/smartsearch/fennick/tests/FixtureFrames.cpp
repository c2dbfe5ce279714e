/*
 * Supplies decoded pictures with known content, and copies of them that differ in known cells. The
 * encoded fixture goes frame by frame through the H.264 decoder into a buffer of its own, and a
 * short result throws instead of weakening the tests that use it. The altered copies change only
 * luma bytes and leave the source frame as it was.
 */
#include "FixtureFrames.h"

#include <murrowell/DecoderPtr.h>
#include <murrowell/VideoDecoderFor.h>
#include <recfixture/RecFixture.h>

#include <memory>
#include <stdexcept>

namespace dud::test {

std::vector<FixtureFrame> decodedFixtureFrames(int count, int width, int height) {
    const auto encoded = encodeVideo(VideoCodec::H264, count, count, 1, width, height);
    dud::murrowell::VideoDecoderPtr decoder(dud::murrowell::newVideoDecoder(fourCCOf(VideoCodec::H264)));
    std::vector<FixtureFrame> frames;
    if (!decoder)
        throw std::runtime_error("no H.264 decoder");
    for (const EncodedFrame& e : encoded) {
        FixtureFrame frame;
        // Room for 4:2:0 data: 320 x 240 needs 76800 luma and 38400 chroma bytes, 115200 in all.
        // It is cut to the decoder's byte count afterwards.
        frame.pixels.resize(size_t(width) * height * 3 / 2);
        const int32_t bytes = decoder->m_F_n_Decoder(
            {e.bytes.data(), int32_t(e.bytes.size()), frame.pixels.data(), width * height, &frame.header.bmi});
        // A packet that yields no picture is skipped here; the count check after the loop catches
        // the loss.
        if (bytes <= 0)
            continue;
        frame.pixels.resize(size_t(bytes));
        frame.header.extra = uint32_t(frames.size());
        frames.push_back(std::move(frame));
    }
    if (int(frames.size()) != count)
        throw std::runtime_error("the fixture did not decode whole");
    return frames;
}

FixtureFrame withChangedCells(const FixtureFrame& frame, const std::vector<int>& cells, int delta) {
    FixtureFrame changed = frame;
    const int w = frame.header.bmi.biWidth;
    for (int cell : cells) {
        // Cell 33 has its corner at (10, 10). There is no bounds check, so cells must stay below
        // 768 for a 320 x 240 frame.
        const int top = (cell / 32) * 10, left = (cell % 32) * 10;
        for (int y = top; y < top + 10; ++y)
            for (int x = left; x < left + 10; ++x) {
                uint8_t& p = changed.pixels[size_t(y) * w + x];
                // The sum wraps: with delta 80, luma 100 becomes 180 and luma 200 becomes 24. The
                // difference is then 80 or 176, large either way.
                p = uint8_t((p + delta) % 256);
            }
    }
    return changed;
}

} // namespace dud::test
