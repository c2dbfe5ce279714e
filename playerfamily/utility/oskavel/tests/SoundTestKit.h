#pragma once
// What the sound player tests share: WAVE files written here byte by byte, the sound device
// setting pointed at ALSA's file plugin (which records what is played) for one test, and waits
// that keep the event loop turning.

#include <testsupport/WaitFor.h>

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dud::test {

using Bytes = std::vector<uint8_t>;

inline void putLe(Bytes& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A canonical WAVE file of PCM `samples`; `declaredSize` replaces the data size when not 0;
// `extraChunk` goes between "fmt " and "data".
inline Bytes waveFile(const Bytes& samples, uint16_t channels, uint32_t rate, uint16_t bits,
                      uint32_t declaredSize = 0, const std::string& extraChunk = {}) {
    Bytes b;
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF");
    putLe(b, uint32_t(36 + extraChunk.size() + samples.size()), 4);
    tag("WAVE");
    tag("fmt ");
    putLe(b, 16, 4);
    putLe(b, 1, 2); // PCM
    putLe(b, channels, 2);
    putLe(b, rate, 4);
    putLe(b, rate * channels * bits / 8, 4);
    putLe(b, uint32_t(channels * bits / 8), 2);
    putLe(b, bits, 2);
    b.insert(b.end(), extraChunk.begin(), extraChunk.end());
    tag("data");
    putLe(b, declaredSize ? declaredSize : uint32_t(samples.size()), 4);
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes that do not repeat within `n`, so a recording shows where playing went on from.
inline Bytes noise(size_t n, uint32_t seed = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = uint8_t(seed >> 16);
    }
    return b;
}

// Points the sound device setting somewhere for one test, back to ALSA's null device after.
class AudioDevice {
public:
    explicit AudioDevice(const std::string& name) { setenv("DUD_AUDIO_DEVICE", name.c_str(), 1); }
    ~AudioDevice() { setenv("DUD_AUDIO_DEVICE", "null", 1); }
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;
};

// ALSA's file plugin in front of the null device: what is played lands in `path`.
inline std::string recordingDevice(const std::string& path) { return "file:FILE=" + path + ",FORMAT=raw"; }

// Turns the event loop until `done` holds, at most `ms`.
template <class F>
bool spinUntil(F done, int ms = 5000) {
    return waitFor(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        ms, 2);
}

// Turns the event loop for `ms`.
inline void spinFor(int ms) {
    spinUntil([] { return false; }, ms);
}

} // namespace dud::test
