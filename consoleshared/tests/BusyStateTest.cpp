#include <consoleshared/BusyState.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <thread>

namespace dud::test {
namespace {

using dud::consoleshared::BusyState;

std::string currentThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// While the work runs: the GUI thread's timer keeps firing, clicks and key presses on a window
// are refused and the wait cursor is up; afterwards all is as before.
TEST(BusyState, KeepsTheGuiRunningAndRefusesInputWhileTheWorkRuns) {
    QPushButton button(QStringLiteral("press"));
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });

    int ticks = 0;
    bool cursorUp = false;
    bool activeSeen = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        cursorUp = cursorUp || (QApplication::overrideCursor() &&
                                QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        activeSeen = activeSeen || BusyState::active();
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::keyClick(&button, Qt::Key_Space);
    });
    timer.start();

    std::atomic<bool> release{false};
    std::string workerName;
    std::thread::id workerId;
    QTimer::singleShot(300, [&] { release = true; });
    BusyState::run("busy-test-worker-long", [&] {
        workerName = currentThreadName();
        workerId = std::this_thread::get_id();
        // Ends only when the GUI thread's single shot has fired: proof that the loop runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!release && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    timer.stop();

    EXPECT_TRUE(release.load());
    EXPECT_EQ(workerName, "busy-test-worke"); // the name, cut to what the system keeps
    EXPECT_NE(workerId, std::this_thread::get_id());
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(cursorUp);
    EXPECT_TRUE(activeSeen);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(BusyState::active());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Input goes through again.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(BusyState, AWindowCannotBeClosedMeanwhile) {
    QWidget window;
    window.show();
    bool closed = true;
    BusyState::run("busy-close", [&] {
        QMetaObject::invokeMethod(&window, [&] { closed = window.close(); }, Qt::BlockingQueuedConnection);
    });
    EXPECT_FALSE(closed);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.close());
}

} // namespace
} // namespace dud::test
