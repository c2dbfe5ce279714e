#pragma once
// Letting a widget test's queued events run: layouts, paints, posted calls, until a condition holds.

#include <testsupport/WaitFor.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace dud::test {

// Handles what is queued now (and what that queues in turn, a few rounds deep), without waiting.
inline void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Handles events for `ms` milliseconds: widgets paint, an OpenGL child composes.
inline void pumpEvents(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

// Handles events until `done()` holds or `timeoutMs` milliseconds ran out; whether it holds, which
// the caller checks.
[[nodiscard]] inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = kHangMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace dud::test
