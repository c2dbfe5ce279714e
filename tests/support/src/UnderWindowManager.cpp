/*
 * Checks that a dialog shown under a window manager comes to rest, appears on the screen and
 * closes on Escape. The entry point shows the dialog, compares the calling thread's CPU time with
 * wall time over an idle second, samples the screen against the dialog's own painting, and has
 * xdotool type the key. A watch thread bounds the whole sequence.
 */
#include <testsupport/UnderWindowManager.h>

#include <testsupport/ChildProcess.h>
#include <testsupport/WaitFor.h>

#include <platform/Tick.h>

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

namespace dud::test {

namespace {

// Counts only the calling thread's work, so time blocked in the event loop adds nothing: 2 s and
// 345,678,901 ns give 2345.
int64_t threadCpuMs() {
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// The share of sample points where the screen shows what the dialog paints.
double drawnShare(QDialog& dialog) {
    const QRect area = dialog.geometry();
    const QImage onScreen = dialog.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    const QImage own = dialog.grab().toImage().convertToFormat(onScreen.format());
    // Different sizes cannot be compared point by point, so they count as nothing drawn.
    if (onScreen.size() != own.size() || own.isNull())
        return 0.0;
    // Every seventh pixel from 2 in both directions: a 100 by 50 dialog gives 14 by 7, so 98
    // points.
    int same = 0, all = 0;
    for (int y = 2; y < own.height(); y += 7)
        for (int x = 2; x < own.width(); x += 7, ++all)
            same += onScreen.pixel(x, y) == own.pixel(x, y);
    return all ? double(same) / all : 0.0;
}

bool waitHidden(QDialog& dialog, int timeoutMs) {
    const int64_t end = platform::monotonicMs() + timeoutMs;
    while (dialog.isVisible() && platform::monotonicMs() < end)
        QTest::qWait(50);
    return !dialog.isVisible();
}

// Ends the test program when the GUI thread has not come back within the time: an event loop that
// never runs dry (an endless exchange with the window manager) never returns to a check.
class HangWatch {
public:
    HangWatch(const char* name, int timeoutMs)
        : name_(name), thread_([this, timeoutMs] {
              pthread_setname_np(pthread_self(), "hang-watch");
              std::unique_lock lock(mutex_);
              // The predicate covers a done_ set before the wait began as well as spurious
              // wake-ups, so only a real timeout gets inside.
              if (!wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done_; })) {
                  std::fprintf(stderr, "%s: the GUI thread did not come back from its event loop in %d ms\n",
                               name_.c_str(), timeoutMs);
                  // Skips destructors and exit handlers, which could themselves wait on the stuck
                  // thread.
                  std::_Exit(1);
              }
          }) {}
    ~HangWatch() {
        {
            // Released before the join, since the watch thread needs the mutex to return from its
            // wait.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

private:
    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false; // guarded by mutex_
    // Declared last, so the members its function uses are constructed before it starts.
    std::thread thread_;
};

} // namespace

bool underWindowManager() { return std::getenv("DUD_TEST_WM") != nullptr; }

void expectAnswersUnderWindowManager(QDialog& dialog, const char* name) {
    const HangWatch watch(name, 90000);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog, dud::test::kHangMs)) << name << ": never exposed";
    // Paints and the window manager's answers settle.
    QTest::qWait(500);
    const int64_t wallStart = platform::monotonicMs();
    const int64_t cpuStart = threadCpuMs();
    QTest::qWait(1000);
    const int64_t wallMs = platform::monotonicMs() - wallStart;
    const int64_t cpuMs = threadCpuMs() - cpuStart;
    // Under half of the wall time passes: of 1000 ms, 499 does and 500 does not.
    EXPECT_LT(cpuMs * 2, wallMs) << name << ": the GUI thread worked " << cpuMs << " ms of " << wallMs << " idle";
    EXPECT_GT(drawnShare(dialog), 0.8) << name << ": the screen does not show the dialog";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool types the keys";
    ChildProcess key;
    ASSERT_TRUE(key.start(xdotool.toStdString(), {"key", "Escape"}, {}));
    // The key arrives through this process's event loop, so wait with it running.
    const int64_t end = platform::monotonicMs() + kHangMs;
    int exitCode = -1;
    // Polls without blocking, taking -1 as still running; if time runs out it stays -1 and the
    // check below fails.
    while ((exitCode = key.waitExit(0)) == -1 && platform::monotonicMs() < end)
        QTest::qWait(20);
    EXPECT_EQ(exitCode, 0) << name << ": xdotool failed";
    EXPECT_TRUE(waitHidden(dialog, kHangMs)) << name << ": Escape did not close it";
    if (dialog.isVisible())
        dialog.reject();
}

} // namespace dud::test
