// The main of every test executable: a private environment per process and per case, a Qt
// application object for tests that need an event loop, clean-up even when tests fail, and a
// process of its own for each case of a suite that needs one (FreshProcess.h).

#include <testsupport/CaseRunner.h>
#include <testsupport/TestEnvironment.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef DUD_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

namespace {

int runCases(int argc, char** argv, const std::string& filter) {
    GTEST_FLAG_SET(filter, filter);
    dud::test::installCaseListener();
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace

int main(int argc, char** argv) {
    dud::test::setUpProcessEnvironment();
    std::atexit(dud::test::cleanUpProcessEnvironment);
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleMock(&argc, argv);
    const std::string filter = GTEST_FLAG_GET(filter);
    int rc = 0;
    // Forked before this process makes a Qt application object or a thread.
    int others = 0;
    const std::vector<std::string> fresh = GTEST_FLAG_GET(list_tests)
                                               ? std::vector<std::string>()
                                               : dud::test::casesNeedingFreshProcess(others);
    if (!fresh.empty()) {
        // Run once: a repetition would share the process the case needs for itself.
        rc = dud::test::runEachInChild(fresh, [&](const std::string& one) {
            GTEST_FLAG_SET(repeat, 1);
            return runCases(argc, argv, one);
        });
        if (others > 0)
            rc |= runCases(argc, argv, dud::test::filterWithout(filter, fresh));
    } else {
        rc = runCases(argc, argv, filter);
    }
    dud::test::cleanUpProcessEnvironment();
    return rc;
}
