/*
 * Plays queued PCM blocks on one player thread, which hands them to the device in short slices.
 * The owner's calls change the queue, pause flag, volume and generation under the mutex, and those
 * that can end a wait also wake the thread. run() looks at this state before each slice, so a
 * pause or reset takes effect between slices. It notes the generation when it takes a block and
 * gives the block up once the number has changed.
 */
#include "PcmPlayer.h"

#include <algorithm>
#include <cstring>

namespace dud::oskavel::internal {

bool PcmPlayer::open(uint32_t samplesPerSec, uint16_t channels, uint16_t bitsPerSample) {
    // Joins the thread of an earlier open first: assigning to a std::thread that is still joinable
    // ends the program.
    close();
    if (!device_.open(samplesPerSec, channels, bitsPerSample))
        return false;
    bits_ = bitsPerSample;
    channels_ = channels;
    // About 20 ms of sound per write, whole frames, so a pause or reset is seen quickly.
    const size_t frameBytes = size_t(channels) * bitsPerSample / 8;
    // Stereo 16-bit sound at 44100 Hz gives 882 frames of 4 bytes, so 3528 bytes. The minimum of
    // one frame covers rates below 50, where the division gives 0 and run() would never advance.
    sliceBytes_ = std::max<size_t>(1, samplesPerSec / 50) * frameBytes;
    {
        const std::lock_guard lock(mutex_);
        paused_ = false;
    }
    // close() left the token cancelled; without this the new thread would return at once.
    stop_.rearm();
    thread_ = std::thread([this] { run(); });
    return true;
}

void PcmPlayer::close() {
    {
        const std::lock_guard lock(mutex_);
        // Cancelled under the mutex, so the thread cannot miss it between testing its wait
        // condition and falling asleep.
        stop_.cancel();
        queue_.clear();
        ++generation_;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    device_.close();
}

void PcmPlayer::queue(const uint8_t* data, size_t bytes, int tag) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(Block {data, bytes, tag});
    }
    wake_.notify_all();
}

void PcmPlayer::pause() {
    const std::lock_guard lock(mutex_);
    paused_ = true;
}

void PcmPlayer::resume() {
    {
        const std::lock_guard lock(mutex_);
        paused_ = false;
    }
    wake_.notify_all();
}

void PcmPlayer::reset() {
    {
        const std::lock_guard lock(mutex_);
        queue_.clear();
        paused_ = false;
        ++generation_;
    }
    wake_.notify_all();
}

void PcmPlayer::setVolume(uint32_t volume) {
    const std::lock_guard lock(mutex_);
    volume_ = volume;
}

uint64_t PcmPlayer::generation() const {
    const std::lock_guard lock(mutex_);
    return generation_;
}

void PcmPlayer::run() {
    dud::platform::setThreadName("PcmPlayer");
    for (;;) {
        Block block {};
        uint64_t generation = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_.isCancelled() || (!paused_ && !queue_.empty()); });
            if (stop_.isCancelled())
                return;
            // Only copied here: the block stays at the front until it has been played, and a reset
            // meanwhile clears it with the rest.
            block = queue_.front();
            generation = generation_;
        }
        bool whole = true;
        for (size_t done = 0; done < block.bytes && whole;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_.isCancelled() || !paused_ || generation_ != generation; });
                whole = !stop_.isCancelled() && generation_ == generation;
            }
            if (!whole)
                break;
            const size_t n = std::min(sliceBytes_, block.bytes - done);
            play(block.data + done, n);
            done += n;
        }
        {
            const std::lock_guard lock(mutex_);
            if (!whole || generation_ != generation)
                continue; // dropped by a reset: the reset cleared the queue
            queue_.pop_front();
        }
        // Called with the mutex released, so the callback can use methods that lock it.
        if (onDone_)
            onDone_(block.tag, generation);
    }
}

void PcmPlayer::play(const uint8_t* data, size_t bytes) {
    uint32_t volume = 0;
    {
        const std::lock_guard lock(mutex_);
        volume = volume_;
    }
    if (bits_ != 16 || volume == 0xFFFFFFFFu) {
        device_.write(data, bytes, stop_);
        return;
    }
    const int32_t gain[2] = {int32_t(volume & 0xFFFF), int32_t(volume >> 16)};
    const size_t samples = bytes / 2;
    scaled_.resize(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        int16_t s;
        std::memcpy(&s, data + i * 2, 2);
        // Sample 10000 at gain 0x8000 becomes 5000. The largest product, 32768 * 65535, still fits
        // in 32 bits. Mono sound uses the low word.
        s = int16_t(int32_t(s) * gain[channels_ == 2 ? i % 2 : 0] / 0xFFFF);
        std::memcpy(scaled_.data() + i * 2, &s, 2);
    }
    device_.write(scaled_.data(), scaled_.size(), stop_);
}

} // namespace dud::oskavel::internal
