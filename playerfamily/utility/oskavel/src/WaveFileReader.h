#pragma once
// Reads a canonical RIFF WAVE file as the sound players take it: the 16-byte format at offset
// 20, the sample data after the first "data" tag found from offset 36 on, its size capped by
// what the file holds. Nothing is read past the end of the file.

#include <oskavel/MyLibTypes.h>

#include <string>
#include <vector>

namespace dud::oskavel::internal {

struct WaveFileData {
    WAVEFORMATEX format {};
    std::vector<uint8_t> samples;
};

// False with the reason in `error`; `opened` says whether a regular file was opened at all (a
// missing file, a folder, FIFO, device or socket is not: nothing of it is read, nothing waits).
bool readWaveFile(const std::string& path, WaveFileData& out, std::string& error, bool& opened);

} // namespace dud::oskavel::internal
