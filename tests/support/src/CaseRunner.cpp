#include <testsupport/CaseRunner.h>
#include <testsupport/FreshProcess.h>
#include <testsupport/TestEnvironment.h>

#include <platform/DebugRestart.h>
#include <platform/LeadingNumber.h>
#include <platform/PathParts.h>
#include <platform/Process.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dud::test {

namespace {

std::vector<std::function<void()>>& caseStarts() {
    static std::vector<std::function<void()>> setUps;
    return setUps;
}

std::set<std::string>& freshSuites() {
    static std::set<std::string> suites;
    return suites;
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
        // Started at the first phase, never in the parent that forks children.
        if (!thread_.joinable())
            thread_ = std::thread([this] { watch(); });
        wake_.notify_all();
    }
    void disarm() {
        std::lock_guard lock(mutex_);
        armed_ = false;
        wake_.notify_all();
    }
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
        cleanUpCaseEnvironment(fullName(info));
        watchdog().arm(std::string("what follows ") + fullName(info));
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { watchdog().disarm(); }

    static std::string fullName(const ::testing::TestInfo& info) {
        return std::string(info.test_suite_name()) + "." + info.name();
    }
};

// gtest's glob: '*' any run, '?' one character.
bool globMatches(const char* pattern, const char* name) {
    for (;;) {
        switch (*pattern) {
        case '\0':
            return *name == '\0';
        case '*':
            return globMatches(pattern + 1, name) || (*name != '\0' && globMatches(pattern, name + 1));
        case '?':
            if (*name == '\0')
                return false;
            break;
        default:
            if (*pattern != *name)
                return false;
        }
        ++pattern;
        ++name;
    }
}

bool anyMatches(const std::string& patterns, const std::string& name) {
    size_t start = 0;
    for (;;) {
        const size_t end = patterns.find(':', start);
        const std::string one = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!one.empty() && globMatches(one.c_str(), name.c_str()))
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// Whether gtest's filter selects `name` ("POSITIVE[-NEGATIVE]", an empty positive part meaning all).
bool filterSelects(const std::string& filter, const std::string& name) {
    const size_t dash = filter.find('-');
    std::string positive = filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
    if (positive.empty())
        positive = "*";
    return anyMatches(positive, name) && !anyMatches(negative, name);
}

// "Prefix/Suite" of a parameterised suite and "Suite/0" of a typed one are marked as "Suite".
bool markedFresh(const std::string& suite) {
    const std::set<std::string>& marked = freshSuites();
    if (marked.count(suite))
        return true;
    std::string base = suite;
    if (const size_t slash = base.find('/'); slash != std::string::npos && marked.count(base.substr(0, slash)))
        return true;
    return marked.count(platform::fileNameOf(base)) > 0;
}

bool disabled(const std::string& name) { return name.rfind("DISABLED_", 0) == 0; }

} // namespace

bool atEachCaseStart(std::function<void()> setUp) {
    caseStarts().push_back(std::move(setUp));
    return true;
}

bool markFreshProcessSuite(const char* suite) {
    freshSuites().insert(suite);
    return true;
}

void installCaseListener() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseListener);
}

std::vector<std::string> casesNeedingFreshProcess(int& others) {
    std::vector<std::string> cases;
    others = 0;
    if (freshSuites().empty())
        return cases;
    const std::string filter = GTEST_FLAG_GET(filter);
    const bool alsoDisabled = GTEST_FLAG_GET(also_run_disabled_tests);
    const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < all.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *all.GetTestSuite(i);
        const bool fresh = markedFresh(suite.name());
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(j);
            const std::string name = std::string(suite.name()) + "." + info.name();
            if ((alsoDisabled || (!disabled(suite.name()) && !disabled(info.name()))) && filterSelects(filter, name)) {
                if (fresh)
                    cases.push_back(name);
                else
                    ++others;
            }
        }
    }
    return cases;
}

int runEachInChild(const std::vector<std::string>& cases, const std::function<int(const std::string&)>& runCases) {
    // The child's own watchdog names a hang; this bound only covers its exit.
    const int seconds = caseTimeoutSeconds();
    const int boundMs = seconds > 0 ? (seconds + 60) * 1000 : -1;
    std::vector<std::string> failed;
    for (const std::string& name : cases) {
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = ::fork();
        if (pid < 0) {
            std::perror("fork");
            failed.push_back(name + " (not started)");
            continue;
        }
        if (pid == 0) {
            setUpForkedChildEnvironment();
            const int rc = runCases(name);
            cleanUpProcessEnvironment();
            std::fflush(stdout);
            std::exit(rc);
        }
        int status = 0;
        if (!platform::waitForExit(pid, boundMs)) {
            std::fprintf(stderr, "[  HUNG    ] the process of %s did not end: killed\n", name.c_str());
            ::kill(pid, SIGKILL);
        }
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            const std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                        : "exit code " + std::to_string(WEXITSTATUS(status));
            failed.push_back(name + " (its own process, " + how + ")");
        }
    }
    std::printf("[==========] %zu cases, each in a process of its own: %zu failed\n", cases.size(), failed.size());
    for (const std::string& f : failed)
        std::printf("[  FAILED  ] %s\n", f.c_str());
    std::fflush(stdout);
    return failed.empty() ? 0 : 1;
}

std::string filterWithout(const std::string& filter, const std::vector<std::string>& cases) {
    if (cases.empty())
        return filter;
    std::string out = filter.empty() ? "*" : filter;
    out += out.find('-') == std::string::npos ? "-" : ":";
    for (size_t i = 0; i < cases.size(); ++i)
        out += (i ? ":" : "") + cases[i];
    return out;
}

} // namespace dud::test
