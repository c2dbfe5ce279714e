#pragma once
// The sound output device: interleaved integer PCM played on the device the setting names.
//
// The device is the value of the environment variable DUD_AUDIO_DEVICE when set, else "default"
// (the user's sound server or card); the tests use "null". A machine without sound makes open()
// fail with one diagnostic line, never a crash. One thread uses an object at a time; write() may
// wait for the device, but sees a stop request within kWaitSliceMs.

#include <platform/CancelToken.h>
#include <platform/DudPlatformExport.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dud::platform {

class DUDPLATFORM_EXPORT PcmOutput {
public:
    static constexpr int kWaitSliceMs = 20;

    PcmOutput();
    ~PcmOutput();
    PcmOutput(const PcmOutput&) = delete;
    PcmOutput& operator=(const PcmOutput&) = delete;

    // The device name the setting gives.
    static std::string deviceName();

    // Opens the device for samples as WAV has them: 8-bit unsigned or 16-bit signed little-endian.
    // False, with a diagnostic line, when the device or the format is refused.
    bool open(uint32_t samplesPerSec, uint16_t channels, uint16_t bitsPerSample);
    bool isOpen() const;

    // Plays whole frames of `bytes` (a trailing part frame is ignored), waiting for room in the
    // device as needed. False when the device failed for good or `stop` was cancelled meanwhile.
    bool write(const uint8_t* data, size_t bytes, const CancelToken& stop);

    // Drops what the device still holds and closes it; harmless when closed.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace dud::platform
