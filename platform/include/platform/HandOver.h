#pragma once
// An object handed between threads in an order that a library keeps under a lock of its own which
// ThreadSanitizer cannot see (GLib's and Qt's locks are futexes of their own): the hander marks
// the hand-over after its last touch, the taker marks the taking before its first, so the race
// detector sees the order the library keeps and still checks every touch outside it. Only the
// order is shown: nothing is locked, and outside a ThreadSanitizer build it is compiled to nothing.

#if defined(__SANITIZE_THREAD__)
#define DUD_HAND_OVER_SEEN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DUD_HAND_OVER_SEEN 1
#endif
#endif

#include <utility>

#ifdef DUD_HAND_OVER_SEEN
#include <sanitizer/tsan_interface.h>
#endif

namespace dud::platform {

// What this thread did before is seen by the next thread that takes `key` over.
inline void handOver([[maybe_unused]] const void* key) {
#ifdef DUD_HAND_OVER_SEEN
    __tsan_release(const_cast<void*>(key));
#endif
}

// What the threads that handed `key` over did before is seen by this thread.
inline void takeOver([[maybe_unused]] const void* key) {
#ifdef DUD_HAND_OVER_SEEN
    __tsan_acquire(const_cast<void*>(key));
#endif
}

// One thread's turn with `key` for a scope: taken over at its start, handed over at its end.
class HandOverTurn {
public:
    explicit HandOverTurn(const void* key) : m_pKey(key) { takeOver(key); }
    ~HandOverTurn() { handOver(m_pKey); }
    HandOverTurn(const HandOverTurn&) = delete;
    HandOverTurn& operator=(const HandOverTurn&) = delete;

private:
    const void* m_pKey;
};

// A call handed to another thread through a queue whose lock ThreadSanitizer cannot see (a Qt
// queued call): it marks the hand-over in each place it is moved to, the last being inside the
// queue's entry, and the taking where it runs or is let go. With `answered`, a poster that waits
// for the call takes over what it did by takeOver(answered) once the wait ends.
template <typename Call>
class HandedCall {
public:
    explicit HandedCall(Call call, const void* answered = nullptr) : m_call(std::move(call)), m_pAnswered(answered) {
        handOver(this);
    }
    HandedCall(HandedCall&& other) noexcept : m_call(std::move(other.m_call)), m_pAnswered(other.m_pAnswered) {
        handOver(this);
    }
    ~HandedCall() { takeOver(this); }
    HandedCall(const HandedCall&) = delete;
    HandedCall& operator=(const HandedCall&) = delete;
    HandedCall& operator=(HandedCall&&) = delete;

    void operator()() {
        takeOver(this);
        m_call();
        // Whoever lets the call go next (the waiting poster, for a blocking call) sees this turn
        // whole, the read of the answer's key included.
        const void* answered = m_pAnswered;
        handOver(this);
        if (answered)
            handOver(answered);
    }

private:
    Call m_call;
    const void* m_pAnswered;
};

} // namespace dud::platform
