#pragma once
// The console's fatal paths. The fault signals (SIGBUS included), std::terminate and a failed
// allocation (the new-handler) clear the console's window id in the shared system record with one
// plain store and end the process with exit code 255 at once (nothing else may run inside a
// signal; the watchdog starts the console again). SIGINT and SIGTERM only make a self-pipe
// readable, so the event loop closes the console in order.

#include <cstdint>

namespace dud::console::internal {

// Installs the handlers once; the self-pipe is made here.
void installFatalHandlers();
// The window id field to clear on a crash; null for none (a second instance leaves it alone).
void setWindowIdToClear(uint64_t* field);
// The read end of the self-pipe (-1 before installFatalHandlers); one byte arrives per request.
int closeRequestFd();

} // namespace dud::console::internal
