/*
 * Loads the whole file into memory, then picks the format fields from fixed offsets and searches
 * for the sample data. Failures before the format is read leave `out` untouched; a missing "data"
 * tag is found only after the format has been filled in.
 */
#include "WaveFileReader.h"

#include <platform/RegularFile.h>

#include <algorithm>
#include <cstring>

namespace dud::oskavel::internal {

namespace {

// Little-endian number of up to 4 bytes, built from the highest byte down: 44 AC gives 0xAC44,
// 44100. The cast to uint8_t stops a negative char from setting the upper bits.
uint32_t le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}

} // namespace

bool readWaveFile(const std::string& path, WaveFileData& out, std::string& error, bool& opened) {
    error.clear();
    const dud::platform::WholeFile whole = dud::platform::readRegularFile(path);
    opened = whole.outcome != dud::platform::WholeFile::Outcome::Unopenable &&
             whole.outcome != dud::platform::WholeFile::Outcome::NotRegular;
    if (whole.outcome != dud::platform::WholeFile::Outcome::Read) {
        error = dud::platform::describe(whole);
        return false;
    }
    const std::string& file = whole.bytes;
    constexpr size_t kFormatAt = 20;
    constexpr size_t kSearchFrom = 36;
    if (file.size() < kFormatAt + 16) {
        error = "the file is too short for a format";
        return false;
    }
    WAVEFORMATEX& f = out.format;
    f = WAVEFORMATEX {};
    f.wFormatTag = uint16_t(le(file, kFormatAt, 2));
    f.nChannels = uint16_t(le(file, kFormatAt + 2, 2));
    f.nSamplesPerSec = le(file, kFormatAt + 4, 4);
    f.nAvgBytesPerSec = le(file, kFormatAt + 8, 4);
    f.nBlockAlign = uint16_t(le(file, kFormatAt + 12, 2));
    f.wBitsPerSample = uint16_t(le(file, kFormatAt + 14, 2));
    // Moves on byte by byte, so the tag may stand at any offset. The condition leaves room for tag
    // and size, which keeps `start` within the file and the subtraction below from wrapping.
    for (size_t at = kSearchFrom; at + 8 <= file.size(); ++at) {
        if (std::memcmp(file.data() + at, "data", 4) != 0)
            continue;
        const size_t start = at + 8;
        const size_t size = std::min<size_t>(le(file, at + 4, 4), file.size() - start);
        out.samples.assign(file.begin() + std::ptrdiff_t(start), file.begin() + std::ptrdiff_t(start + size));
        return true;
    }
    error = "no \"data\" tag in the file";
    return false;
}

} // namespace dud::oskavel::internal
