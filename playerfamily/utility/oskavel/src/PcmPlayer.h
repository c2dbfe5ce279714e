#pragma once
// The sound players' device: blocks of PCM played in order on the sound output by a named player
// thread, which can be paused (it stops handing sound to the device and goes on from there) and
// reset (queued blocks are dropped). Each block played to its end is reported to `onDone` on the
// player thread with its tag and the generation it was queued in; a reset or close starts a new
// generation, so a caller can tell reports of dropped blocks from current ones. Volume scales
// 16-bit sound (low word left, high word right, 0xFFFF full).
//
// Queued data must stay valid until the block is reported, reset or the player closed.
// One owner thread calls everything but onDone.

#include <oskavel/MyLibTypes.h>

#include <platform/CancelToken.h>
#include <platform/PcmOutput.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dud::oskavel::internal {

class PcmPlayer {
public:
    using DoneFn = std::function<void(int tag, uint64_t generation)>;

    explicit PcmPlayer(DoneFn onDone) : onDone_(std::move(onDone)) {}
    ~PcmPlayer() { close(); }
    PcmPlayer(const PcmPlayer&) = delete;
    PcmPlayer& operator=(const PcmPlayer&) = delete;

    // Opens the device for 8- or 16-bit PCM and starts the thread, not paused. False when the
    // device or format is refused.
    bool open(uint32_t samplesPerSec, uint16_t channels, uint16_t bitsPerSample);
    bool isOpen() const { return thread_.joinable(); }
    void close();

    void queue(const uint8_t* data, size_t bytes, int tag);
    void pause();
    void resume();
    // Drops the queued blocks (and the rest of the one playing); not paused afterwards.
    void reset();
    void setVolume(uint32_t volume);
    uint64_t generation() const;

private:
    struct Block {
        const uint8_t* data;
        size_t bytes;
        int tag;
    };
    void run();
    void play(const uint8_t* data, size_t bytes);

    DoneFn onDone_;
    dud::platform::PcmOutput device_;
    dud::platform::CancelToken stop_;
    std::thread thread_;
    size_t sliceBytes_ = 0;
    uint16_t bits_ = 16;
    uint16_t channels_ = 1;
    std::vector<uint8_t> scaled_; // the player's copy of a slice at reduced volume

    // mutex_ guards the fields below; wake_ pairs with it.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Block> queue_;
    bool paused_ = false;
    uint64_t generation_ = 0;
    uint32_t volume_ = 0xFFFFFFFFu;
};

} // namespace dud::oskavel::internal
