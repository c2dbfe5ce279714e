#pragma once
// A modal busy state for work that must not run on the GUI thread (a request that may take a
// minute): the work runs on a named worker thread while the GUI thread spins a local event loop,
// so windows keep painting, timers keep firing and the console's heartbeat keeps being stamped.
// Meanwhile the wait cursor is shown and every user input (mouse, keyboard, wheel, closing a
// window) is refused, so nothing the work depends on can change or be destroyed under it.
// The caller's code still reads in order: run() returns when the work has ended.

#include <consoleshared/HalvernExport.h>

#include <functional>
#include <string>

namespace dud::consoleshared {

class HALVERN_EXPORT BusyState {
public:
    // Runs `work` on a new thread named `threadName` (at most 15 characters are kept) and returns
    // when it has ended. GUI thread only; without a QApplication (services, plain unit tests) the
    // work simply runs on a worker and the caller blocks in a join. The work must not touch
    // widgets. Nested calls (from a timer during another busy state) are allowed.
    static void run(const std::string& threadName, const std::function<void()>& work);

    // True while a busy state is under way on the GUI thread.
    static bool active();
};

} // namespace dud::consoleshared
