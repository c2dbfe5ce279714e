// The main of every test executable: a private environment per process and per case, a Qt
// application object for tests that need an event loop, and clean-up even when tests fail.

#include <testsupport/CaseRunner.h>
#include <testsupport/TestEnvironment.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>

#ifdef DUD_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv) {
    dud::test::setUpProcessEnvironment();
    std::atexit(dud::test::cleanUpProcessEnvironment);
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleMock(&argc, argv);
    dud::test::installCaseListener();
    int rc = 0;
    {
        // A suite may end it before its own end (RenderTestKit.h's check of the threads left).
        auto app = std::make_unique<TestApp>(argc, argv);
        dud::test::setApplicationEnd([&app] { app.reset(); });
        rc = RUN_ALL_TESTS();
        dud::test::setApplicationEnd(nullptr);
    }
    dud::test::cleanUpProcessEnvironment();
    return rc;
}
