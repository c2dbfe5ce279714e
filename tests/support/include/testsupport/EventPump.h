#pragma once
// Letting a widget test's queued events run: layouts, paints, posted calls.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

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

} // namespace dud::test
