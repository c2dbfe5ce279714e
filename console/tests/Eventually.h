#pragma once
// Polls a condition while the GUI thread keeps serving its events (queued calls, timers).

#include <platform/Tick.h>
#include <testsupport/WaitFor.h>

#include <QCoreApplication>
#include <QThread>

namespace dud::test {

template <typename Pred>
bool eventually(Pred pred, int timeoutMs = dud::test::kHangMs) {
    const int64_t end = platform::monotonicMs() + timeoutMs;
    while (platform::monotonicMs() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (pred())
            return true;
        QThread::msleep(5);
    }
    return pred();
}

} // namespace dud::test
