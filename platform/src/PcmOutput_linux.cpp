#include <platform/PcmOutput.h>

#include <platform/Debug.h>

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>

namespace dud::platform {

namespace {

// How much sound the device may hold ahead of playback.
constexpr unsigned kLatencyUs = 200000;

// ALSA writes several lines of its own for every failed open; our one line says it instead.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// A caller that retries a missing device every second gets the same line only once.
void openFailure(const std::string& line) {
    static std::mutex mutex;   // guards `last`
    static std::string last;
    std::lock_guard lock(mutex);
    if (line == last)
        return;
    last = line;
    debugLine(line);
}

} // namespace

struct PcmOutput::Impl {
    snd_pcm_t* pcm = nullptr;
    size_t frameBytes = 0;
};

PcmOutput::PcmOutput() : d_(std::make_unique<Impl>()) {}

PcmOutput::~PcmOutput() { close(); }

std::string PcmOutput::deviceName() {
    const char* name = std::getenv("DUD_AUDIO_DEVICE");
    return name && *name ? name : "default";
}

bool PcmOutput::open(uint32_t samplesPerSec, uint16_t channels, uint16_t bitsPerSample) {
    close();
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(quietAlsa); });

    const std::string name = deviceName();
    if (bitsPerSample != 8 && bitsPerSample != 16) {
        debugLine("PcmOutput: " + std::to_string(bitsPerSample) + "-bit samples are not supported");
        return false;
    }
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        openFailure("PcmOutput: cannot open sound device \"" + name + "\": " + snd_strerror(rc));
        return false;
    }
    const snd_pcm_format_t format = bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    rc = snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, channels, samplesPerSec,
                            1, kLatencyUs);
    if (rc < 0) {
        debugLine("PcmOutput: sound device \"" + name + "\" refuses " +
                  std::to_string(samplesPerSec) + " Hz, " + std::to_string(channels) +
                  " channels, " + std::to_string(bitsPerSample) + " bits: " + snd_strerror(rc));
        snd_pcm_close(pcm);
        return false;
    }
    // Start playing once a period is queued, not only when the whole buffer is full, so that a
    // short sound is heard at once.
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    snd_pcm_sw_params_t* sw = nullptr;
    if (snd_pcm_get_params(pcm, &bufferFrames, &periodFrames) == 0 &&
        snd_pcm_sw_params_malloc(&sw) == 0) {
        if (snd_pcm_sw_params_current(pcm, sw) == 0 &&
            snd_pcm_sw_params_set_start_threshold(pcm, sw, periodFrames) == 0)
            snd_pcm_sw_params(pcm, sw);
        snd_pcm_sw_params_free(sw);
    }
    d_->pcm = pcm;
    d_->frameBytes = size_t(channels) * bitsPerSample / 8;
    return true;
}

bool PcmOutput::isOpen() const { return d_->pcm != nullptr; }

bool PcmOutput::write(const uint8_t* data, size_t bytes, const CancelToken& stop) {
    if (!d_->pcm || !data)
        return false;
    snd_pcm_uframes_t left = bytes / d_->frameBytes;
    while (left > 0) {
        if (stop.isCancelled())
            return false;
        const snd_pcm_sframes_t n = snd_pcm_writei(d_->pcm, data, left);
        if (n == -EAGAIN) {
            snd_pcm_wait(d_->pcm, kWaitSliceMs);
            continue;
        }
        if (n < 0) {
            // An underrun or a suspend: start again; anything else ends the output.
            const int rc = snd_pcm_recover(d_->pcm, int(n), 1);
            if (rc < 0) {
                debugLine(std::string("PcmOutput: sound device failed: ") + snd_strerror(rc));
                return false;
            }
            continue;
        }
        data += size_t(n) * d_->frameBytes;
        left -= snd_pcm_uframes_t(n);
    }
    return true;
}

void PcmOutput::close() {
    if (!d_->pcm)
        return;
    snd_pcm_drop(d_->pcm);
    snd_pcm_close(d_->pcm);
    d_->pcm = nullptr;
}

} // namespace dud::platform
