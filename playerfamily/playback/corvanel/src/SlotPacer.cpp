/*
 * Shares a small set of threads among the slots: each thread looks under the lock for a due slot,
 * marks it busy, runs its pass unlocked and stores the due time the pass returned. When nothing is
 * due it publishes the earliest due time and sleeps. The clock's tick compares the play time with
 * that threshold before it decides to wake a thread, while wake marks one slot dirty. A pass must
 * call neither stop nor leave for its own slot, since both wait for that pass to end.
 */
#include "SlotPacer.h"

#include <platform/CancelToken.h>

#include <algorithm>
#include <cstdio>

namespace dud::corvanel::internal {

int SlotPacer::threadCount(int slotCount) {
    // hardware_concurrency may return 0 when the count is unknown. Six slots on four processors
    // get four threads.
    const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, std::min(slotCount, processors));
}

void SlotPacer::start(const std::vector<bool>& active, bool forward, uint64_t playTime, Pass pass) {
    stop();
    std::lock_guard lock(m_cs);
    m_vSlots.assign(active.size(), Slot {});
    int count = 0;
    for (size_t i = 0; i < active.size(); ++i) {
        m_vSlots[i].active = active[i];
        // Dirty from the start, so the first pass waits for neither a tick nor a due time.
        m_vSlots[i].dirty = active[i];
        m_vSlots[i].passTime = playTime;
        count += active[i] ? 1 : 0;
    }
    if (count == 0)
        return;
    m_fnPass = std::move(pass);
    m_bForward = forward;
    m_bStop = false;
    m_nPlayTime = playTime;
    m_nPasses = 0;
    m_nWakeUps = 0;
    // Forward, 0 makes the first tick due whatever its time; in reverse, a tick is due once it
    // differs from the start time.
    m_nNextDue = forward ? 0 : playTime;
    m_bRunning = true;
    // The lock is still held, so a new thread cannot look at the slots before start has finished.
    for (int i = 0; i < threadCount(count); ++i)
        m_vThreads.emplace_back(&SlotPacer::run, this, i);
}

void SlotPacer::stop() {
    {
        std::lock_guard lock(m_cs);
        // Set under the lock, so a thread about to sleep cannot miss both the flag and the
        // notification.
        m_bStop = true;
        m_bRunning = false;
    }
    m_cvWork.notify_all();
    // Joined without the lock, which the threads need to finish; the slots are cleared only
    // afterwards because run keeps a reference to one during its pass.
    for (std::thread& t : m_vThreads)
        t.join();
    m_vThreads.clear();
    std::lock_guard lock(m_cs);
    m_vSlots.clear();
    m_fnPass = nullptr;
}

void SlotPacer::tick(uint64_t playTime) {
    if (!m_bRunning.load(std::memory_order_relaxed))
        return;
    const uint64_t next = m_nNextDue.load(std::memory_order_relaxed);
    const bool due = m_bForward ? playTime >= next : playTime != next;
    std::lock_guard lock(m_cs);
    m_nPlayTime = playTime;
    if (!due)
        return;
    // Told once: the next threshold is published when a thread looks again.
    m_nNextDue = m_bForward ? kNone : playTime;
    m_cvWork.notify_one();
}

void SlotPacer::wake(int slot) {
    std::lock_guard lock(m_cs);
    if (slot < 0 || slot >= static_cast<int>(m_vSlots.size()) || !m_vSlots[slot].active)
        return;
    m_vSlots[slot].dirty = true;
    m_cvWork.notify_one();
}

void SlotPacer::leave(int slot) {
    std::unique_lock lock(m_cs);
    if (slot < 0 || slot >= static_cast<int>(m_vSlots.size()))
        return;
    m_vSlots[slot].active = false;
    m_cvIdle.wait(lock, [&] { return !m_vSlots[slot].busy; });
}

uint64_t SlotPacer::passes() const {
    std::lock_guard lock(m_cs);
    return m_nPasses;
}

uint64_t SlotPacer::wakeUps() const {
    std::lock_guard lock(m_cs);
    return m_nWakeUps;
}

int SlotPacer::dueSlot(Clock::time_point now) const {
    for (size_t i = 0; i < m_vSlots.size(); ++i) {
        const Slot& s = m_vSlots[i];
        if (!s.active || s.busy)
            continue;
        // Forward, a slot due at 5000 is reached at 5010; in reverse, any play time other than
        // that of its last pass will do.
        const bool reached = m_bForward ? s.dueAt != kNone && m_nPlayTime >= s.dueAt : m_nPlayTime != s.passTime;
        if (s.dirty || reached || now - s.last >= kHeartbeat)
            return static_cast<int>(i);
    }
    return -1;
}

void SlotPacer::publishNextDue() {
    if (!m_bForward) {
        m_nNextDue = m_nPlayTime;
        return;
    }
    // Busy slots are left out because their due time is stale; the thread running the pass
    // publishes again before it sleeps.
    uint64_t next = kNone;
    for (const Slot& s : m_vSlots)
        if (s.active && !s.busy)
            next = std::min(next, s.dueAt);
    m_nNextDue = next;
}

void SlotPacer::run(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "pb-show-%d", index);
    dud::platform::setThreadName(name);
    std::unique_lock lock(m_cs);
    while (!m_bStop) {
        const Clock::time_point now = Clock::now();
        const int slot = dueSlot(now);
        if (slot < 0) {
            publishNextDue();
            // One thread keeps the heartbeat; the others sleep until told.
            if (index == 0) {
                // The idle slot that has waited longest sets the wake-up: last passes at 20 and 50
                // ms give 120 ms.
                Clock::time_point heartbeat = Clock::time_point::max();
                for (const Slot& s : m_vSlots)
                    if (s.active && !s.busy)
                        heartbeat = std::min(heartbeat, s.last + kHeartbeat);
                m_cvWork.wait_until(lock, heartbeat);
            } else {
                m_cvWork.wait(lock);
            }
            ++m_nWakeUps;
            continue;
        }
        Slot& s = m_vSlots[slot];
        s.busy = true;
        // Cleared before the pass, so a wake that arrives during it leads to another pass.
        s.dirty = false;
        // Taken before unlocking: if the play time moves during a reverse pass, it differs from
        // passTime and the slot is due again.
        const uint64_t playTime = m_nPlayTime;
        // Another slot due as well: a second thread takes it meanwhile.
        if (dueSlot(now) >= 0)
            m_cvWork.notify_one();
        lock.unlock();
        const uint64_t due = m_fnPass(slot);
        lock.lock();
        s.busy = false;
        s.dueAt = due;
        s.passTime = playTime;
        s.last = Clock::now();
        ++m_nPasses;
        // Several callers may be waiting in leave for different slots, so all of them check again.
        m_cvIdle.notify_all();
    }
}

} // namespace dud::corvanel::internal
