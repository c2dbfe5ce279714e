#include <platform/CancelToken.h>

#include <gtest/gtest.h>

#include <chrono>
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
