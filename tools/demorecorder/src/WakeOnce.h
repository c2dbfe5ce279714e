#pragma once
// Items handed from any thread to one taker, which is woken once per batch: the first item since
// the taker last took what waited wakes it, and later ones join the waiting batch at no further
// cost. The taker clears its wake-up before it takes: one coming after that brings it round again.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace dud::demorecorder {

template <class T>
class WakeOnce {
public:
    // `wake` wakes the taker; any thread calls it, never under the queue's lock.
    explicit WakeOnce(std::function<void()> wake) : wake_(std::move(wake)) {}
    WakeOnce(const WakeOnce&) = delete;
    WakeOnce& operator=(const WakeOnce&) = delete;

    // Any thread.
    void push(T item) {
        bool wake = false;
        {
            std::lock_guard hold(lock_);
            items_.push_back(std::move(item));
            wake = !woken_;
            woken_ = true;
        }
        // Outside the lock: the taker may be taking the batch before this one meanwhile, and the
        // wake-up after it brings it round again.
        if (wake)
            wake_();
    }

    // The taker: the oldest `most` of the items waiting, in the order they came; when some are
    // left, it is woken again for them.
    std::vector<T> take(size_t most = size_t(-1)) {
        std::vector<T> taken;
        bool more = false;
        {
            std::lock_guard hold(lock_);
            const auto end = items_.begin() + std::ptrdiff_t(std::min(most, items_.size()));
            taken.assign(std::make_move_iterator(items_.begin()), std::make_move_iterator(end));
            items_.erase(items_.begin(), end);
            more = !items_.empty();
            woken_ = more;
        }
        if (more)
            wake_();
        return taken;
    }

private:
    const std::function<void()> wake_;
    std::mutex lock_;   // guards the two below
    std::deque<T> items_;
    bool woken_ = false;   // the taker is woken for what waits
};

} // namespace dud::demorecorder
