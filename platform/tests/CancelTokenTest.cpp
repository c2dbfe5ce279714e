#include <platform/CancelToken.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <thread>

using dud::platform::CancelToken;

namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

} // namespace

TEST(CancelToken, DescriptorIsReadableExactlyWhileCancelled) {
    CancelToken token;
    ASSERT_GE(token.fd(), 0);
    EXPECT_FALSE(token.isCancelled());
    EXPECT_FALSE(readable(token.fd()));
    token.cancel();
    token.cancel();   // repeated: still one request
    EXPECT_TRUE(token.isCancelled());
    EXPECT_TRUE(readable(token.fd()));
    token.rearm();
    EXPECT_FALSE(token.isCancelled());
    EXPECT_FALSE(readable(token.fd()));
    EXPECT_FALSE(token.waitFor(1));
}

TEST(CancelToken, CancelWakesAWaitAndAPollAtOnce) {
    CancelToken token;
    bool waited = false;
    int polled = 0;
    std::thread waiter([&] { waited = token.waitFor(60000); });
    std::thread poller([&] {
        pollfd p{token.fd(), POLLIN, 0};
        polled = ::poll(&p, 1, 60000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    token.cancel();
    waiter.join();
    poller.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(polled, 1);
    // Far below the minute either wait would last without the cancel.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(CancelToken, ThreadNameIsCutToWhatLinuxKeeps) {
    std::string name;
    std::thread t([&] {
        dud::platform::setThreadName("AVeryLongWorkerThreadName");
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        name = buf;
    });
    t.join();
    EXPECT_EQ(name, "AVeryLongWorker");
}

// A subscription made while another thread's cancel is under way runs its function once: the
// cancel either finds it in its list or set the flag before it was made, never both. A first
// subscriber, still running its function from an earlier cancel, holds the list while the
// owner rearms, a new subscriber queues up for the list and a second cancel begins.
TEST(CancelToken, ASubscriptionMadeDuringACancelRunsOnce) {
    CancelToken token;
    token.cancel();
    std::latch inside {1}, release {1}, done {1};
    std::atomic<int> holderRuns {0}, runs {0};
    std::thread holder([&] {
        CancelToken::Subscription s(token, [&] {
            if (holderRuns++ == 0) {
                inside.count_down();
                release.wait();
            }
        });
        done.wait();
    });
    inside.wait();
    token.rearm();
    std::latch subscribing {1};
    std::thread subscriber([&] {
        subscribing.count_down();
        CancelToken::Subscription s(token, [&runs] { ++runs; });
        done.wait();
    });
    subscribing.wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread canceller([&] { token.cancel(); });
    // The cancel on its way and waiting for the list (with the flag set, or not yet).
    for (int i = 0; i < 50 && !token.isCancelled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.count_down();
    canceller.join();
    done.count_down();
    subscriber.join();
    holder.join();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(holderRuns.load(), 2) << "once for each cancel";
}
