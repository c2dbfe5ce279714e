#include <platform/CancelToken.h>

#include <chrono>
#include <cstring>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace dud::platform {

CancelToken::CancelToken() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelToken::~CancelToken() {
    if (fd_ >= 0)
        ::close(fd_);
}

void CancelToken::cancel() {
    // Repeated, or from a subscription's own function: nothing more to do (and the list is held).
    if (isCancelled())
        return;
    // The flag is set while the list is held: a subscription made meanwhile waits, then finds
    // the flag and runs once; it is not also in the list this cancel runs.
    std::lock_guard subscribers(subscriptionsMutex_);
    {
        std::lock_guard lock(mutex_);
        if (cancelled_.exchange(true, std::memory_order_acq_rel))
            return;
    }
    wake_.notify_all();
    if (fd_ >= 0) {
        const uint64_t one = 1;
        (void)!::write(fd_, &one, sizeof one);
    }
    for (Subscription* s : subscriptions_)
        s->onCancel_();
}

CancelToken::Subscription::Subscription(const CancelToken& token, std::function<void()> onCancel)
    : token_(token), onCancel_(std::move(onCancel)) {
    std::lock_guard lock(token_.subscriptionsMutex_);
    // Under the lock: a cancel either finds this in the list or has set the flag before.
    token_.subscriptions_.push_back(this);
    if (token_.isCancelled())
        onCancel_();
}

CancelToken::Subscription::~Subscription() {
    std::lock_guard lock(token_.subscriptionsMutex_);
    std::erase(token_.subscriptions_, this);
}

void CancelToken::rearm() {
    std::lock_guard lock(mutex_);
    if (!cancelled_.exchange(false, std::memory_order_acq_rel))
        return;
    if (fd_ >= 0) {
        uint64_t drained = 0;
        (void)!::read(fd_, &drained, sizeof drained);
    }
}

bool CancelToken::waitFor(uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return isCancelled(); });
}

void setThreadName(const char* name) {
    char cut[16] = {};
    if (name)
        std::strncpy(cut, name, sizeof cut - 1);
    pthread_setname_np(pthread_self(), cut);
}

} // namespace dud::platform
