#pragma once
// A suite whose cases truly need a process of their own (a process-wide state they set once and
// cannot undo): DUD_FRESH_PROCESS_PER_CASE(Suite) at namespace scope in its file. The test main
// then lists the suite's cases and, before it makes a Qt application object or a thread, forks a
// child for each that sets up and runs that case alone (as GStreamer's check library does); the
// other suites of the executable share one process.

namespace dud::test {

// Registers `suite`; returns true so a static can hold the result.
bool markFreshProcessSuite(const char* suite);

} // namespace dud::test

#define DUD_FRESH_PROCESS_PER_CASE(suite) \
    [[maybe_unused]] static const bool dudFreshProcess_##suite = ::dud::test::markFreshProcessSuite(#suite)
