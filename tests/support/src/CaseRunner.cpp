#include <testsupport/CaseRunner.h>
#include <testsupport/TestEnvironment.h>

#include <platform/DebugRestart.h>
#include <platform/LeadingNumber.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dud::test {

namespace {

std::vector<std::function<void()>>& caseStarts() {
    static std::vector<std::function<void()>> setUps;
    return setUps;
}

std::vector<std::function<void()>>& caseEnds() {
    static std::vector<std::function<void()>> tearDowns;
    return tearDowns;
}

// The per-case bound from CTest (seconds), 0 when none was given (a run by hand).
int caseTimeoutSeconds() {
    const char* given = std::getenv("DUD_TEST_CASE_TIMEOUT");
    return given ? platform::wholeInt(given).value_or(0) : 0;
}

// Ends the process when one phase (a suite's set-up, a case, what follows it) outlasts the bound:
// a hang, named, so CTest's own time-out over a whole suite stays a net behind it.
class Watchdog {
public:
    void arm(const std::string& phase) {
        const int seconds = caseTimeoutSeconds();
        if (seconds <= 0)
            return;
        std::lock_guard lock(mutex_);
        phase_ = phase;
        seconds_ = seconds;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        armed_ = true;
        // Started at the first phase.
        if (!thread_.joinable())
            thread_ = std::thread([this] { watch(); });
        wake_.notify_all();
    }
    void disarm() {
        std::lock_guard lock(mutex_);
        armed_ = false;
        wake_.notify_all();
    }
    // The kernel's id of the watching thread, 0 before it runs.
    int threadId() const { return threadId_.load(); }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            wake_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
    }

private:
    void watch() {
        threadId_ = int(::gettid());
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (!armed_) {
                wake_.wait(lock);
                continue;
            }
            if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ && !stop_ &&
                std::chrono::steady_clock::now() >= deadline_) {
                std::fprintf(stderr, "\n[  HUNG    ] %s did not end within %d s (DUD_TEST_CASE_TIMEOUT)\n",
                             phase_.c_str(), seconds_);
                std::fflush(stderr);
                cleanUpProcessEnvironment();
                std::_Exit(1);
            }
        }
    }

    std::mutex mutex_;   // guards everything below
    std::condition_variable wake_;
    std::string phase_;
    int seconds_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    bool armed_ = false;
    bool stop_ = false;
    std::atomic<int> threadId_{0};
    std::thread thread_;
};

Watchdog& watchdog() {
    static Watchdog w;
    return w;
}

class CaseListener : public ::testing::EmptyTestEventListener {
    void OnTestSuiteStart(const ::testing::TestSuite& suite) override {
        watchdog().arm(std::string("the set-up of ") + suite.name());
    }
    void OnTestStart(const ::testing::TestInfo& info) override {
        watchdog().arm(fullName(info));
        // A case's diagnostic lines are not held back as repeats of an earlier case's.
        platform::restartDebugLines();
        setUpCaseEnvironment();
        for (const std::function<void()>& setUp : caseStarts())
            setUp();
    }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        for (const std::function<void()>& tearDown : caseEnds())
            tearDown();
        cleanUpCaseEnvironment(fullName(info));
        watchdog().arm(std::string("what follows ") + fullName(info));
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { watchdog().disarm(); }

    static std::string fullName(const ::testing::TestInfo& info) {
        return std::string(info.test_suite_name()) + "." + info.name();
    }
};

} // namespace

int caseWatchdogThread() { return watchdog().threadId(); }

bool atEachCaseStart(std::function<void()> setUp) {
    caseStarts().push_back(std::move(setUp));
    return true;
}

bool atEachCaseEnd(std::function<void()> tearDown) {
    caseEnds().push_back(std::move(tearDown));
    return true;
}

void installCaseListener() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseListener);
}

} // namespace dud::test
