#pragma once
// The presenter passes of an engine's slots, run on a few shared threads instead of one sleeping
// thread per slot. A slot's pass runs when the play time reaches the time its last pass named (its
// next frame, text or sound block), when the slot is woken (its loader queued GOPs), or after a
// heartbeat without either; never on two threads at once. Forward, the clock's tick wakes a thread
// only when some slot is due; in reverse, whenever the play time moved (it moves in steps there).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dud::corvanel::internal {

class SlotPacer {
public:
    static constexpr uint64_t kNone = ~0ull;
    // The longest a playing slot goes without a pass (picks up a change of the sound's slot).
    static constexpr std::chrono::milliseconds kHeartbeat {100};

    // One pass of a slot, on one of the pacer's threads; returns the play time at which the next
    // forward pass is due (kNone: only when woken or at the heartbeat).
    using Pass = std::function<uint64_t(int slot)>;

    SlotPacer() = default;
    ~SlotPacer() { stop(); }
    SlotPacer(const SlotPacer&) = delete;
    SlotPacer& operator=(const SlotPacer&) = delete;

    // Starts the threads over the slots marked active; each has a first pass at once.
    void start(const std::vector<bool>& active, bool forward, uint64_t playTime, Pass pass);
    // Ends every thread after the passes running now; harmless when stopped.
    void stop();
    // The clock moved the play time (any thread).
    void tick(uint64_t playTime);
    // A pass of the slot is due now (any thread).
    void wake(int slot);
    // The slot takes no more passes; returns once none of it runs.
    void leave(int slot);
    // Passes run since start, and the times the threads woke; for tests and benchmarks.
    uint64_t passes() const;
    uint64_t wakeUps() const;
    // The threads for this many slots: one per processor, never more than slots.
    static int threadCount(int slots);

private:
    using Clock = std::chrono::steady_clock;
    struct Slot {
        bool active = false;
        bool busy = false;
        bool dirty = false;
        uint64_t dueAt = kNone;
        uint64_t passTime = 0;   // the play time of the last pass
        Clock::time_point last {};
    };

    void run(int index);
    // A slot whose pass is due; -1 when none. Lock held.
    int dueSlot(Clock::time_point now) const;
    // The earliest due time over the slots, for tick's check without the lock. Lock held.
    void publishNextDue();

    mutable std::mutex m_cs;   // guards every field below but the atomics
    std::condition_variable m_cvWork;
    std::condition_variable m_cvIdle;
    std::vector<Slot> m_vSlots;
    std::vector<std::thread> m_vThreads;
    Pass m_fnPass;
    bool m_bForward = true;
    bool m_bStop = false;
    uint64_t m_nPlayTime = 0;
    uint64_t m_nPasses = 0;
    uint64_t m_nWakeUps = 0;
    // Forward: the least due time; reverse: the play time last seen. Read by tick without the lock.
    std::atomic<uint64_t> m_nNextDue {kNone};
    std::atomic<bool> m_bRunning {false};
};

} // namespace dud::corvanel::internal
