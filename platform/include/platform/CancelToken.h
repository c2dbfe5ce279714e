#pragma once
// One way to stop a worker: a cancel request that the worker can test, wait on with a time-out
// (a condition variable over the monotonic clock), and poll together with its sockets through a
// file descriptor that becomes readable once cancelled. Any thread may cancel; rearm() is for
// the owner while no worker uses the token.

#include <platform/DudPlatformExport.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace dud::platform {

class DUDPLATFORM_EXPORT CancelToken {
public:
    CancelToken();
    ~CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    // Wakes every wait on the token and makes its descriptor readable; harmless when repeated.
    void cancel();
    // Clears a cancel request (owner only, with no worker running).
    void rearm();
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // Waits up to `timeoutMs`; true when cancelled (at once if already).
    bool waitFor(uint32_t timeoutMs) const;
    // Readable while cancelled: put it beside a socket in poll() to wake on a stop (-1 when the
    // system refused an eventfd: then only isCancelled() and waitFor() see the request).
    int fd() const { return fd_; }

    // Runs `onCancel` once per cancel on the cancelling thread (at once when already cancelled)
    // for as long as it lives, so a worker can pass a cancel on to what it waits in. Its end
    // waits for a run in progress; `onCancel` must not end it.
    class DUDPLATFORM_EXPORT Subscription {
    public:
        Subscription(const CancelToken& token, std::function<void()> onCancel);
        ~Subscription();
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

    private:
        friend class CancelToken;
        const CancelToken& token_;
        std::function<void()> onCancel_;
    };

private:
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;   // pairs with wake_; the flag is atomic
    mutable std::condition_variable wake_;
    int fd_ = -1;
    mutable std::mutex subscriptionsMutex_;   // held while a cancel sets the flag and runs them
    mutable std::vector<Subscription*> subscriptions_;
};

// Names the calling thread as tools show it (cut to the 15 bytes Linux keeps).
DUDPLATFORM_EXPORT void setThreadName(const char* name);

} // namespace dud::platform
