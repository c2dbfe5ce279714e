// Linked into the suites of OpenGL cases: the suite ends with the application (its windows, their
// OpenGL contexts and the display connection, whose closing ends Mesa's renderer and with it the
// renderer's threads), after which the main thread must be alone, as the leak checker wants it at
// exit (a renderer thread still running there has made it fail).

#include <testsupport/CaseRunner.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The threads of this process other than the calling one and the case watchdog (CaseRunner.h),
// each as "<id> <name>".
std::vector<std::string> otherThreads() {
    std::vector<std::string> others;
    const std::string self = std::to_string(::gettid());
    const std::string watchdog = std::to_string(dud::test::caseWatchdogThread());
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string id = entry.path().filename().string();
        if (id == self || id == watchdog)
            continue;
        std::string name;
        std::getline(std::ifstream(entry.path() / "comm"), name);
        others.push_back(id + " " + name);
    }
    return others;
}

// One thread is Qt's own and beyond reach: the D-Bus thread it starts for the accessibility bridge
// when the first window shows, process-wide, ended by Qt only at exit (before the leak checker).
class MainThreadAloneAtEnd : public ::testing::Environment {
public:
    void TearDown() override {
        dud::test::endApplication();
        std::vector<std::string> left = otherThreads();
        std::erase_if(left, [](const std::string& thread) { return thread.ends_with(" QDBusConnection"); });
        std::string names;
        for (const std::string& thread : left)
            names += " [" + thread + "]";
        EXPECT_TRUE(left.empty()) << "threads left beside the main one at the suite's end:" << names;
    }
};

[[maybe_unused]] ::testing::Environment* const mainThreadAloneAtEnd =
    ::testing::AddGlobalTestEnvironment(new MainThreadAloneAtEnd);

} // namespace
