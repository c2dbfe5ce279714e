#pragma once
// How the test main runs cases (CaseRunner.cpp): every case of the process in its own
// environment (TestEnvironment.h) under a bound that only catches a hang.

#include <functional>

namespace dud::test {

// Adds the listener that gives each case its environment and, when DUD_TEST_CASE_TIMEOUT holds a
// number of seconds, ends the process naming the case (or suite set-up) that outlasts it.
void installCaseListener();

// The kernel's id of the thread that ends a hung case (0 while none runs), which a check of the
// threads left at a suite's end leaves out.
int caseWatchdogThread();

// Has `setUp` run at the start of every case, inside the case's own environment (its folders
// made), in the order given: what a test executable writes into the configuration for all its
// cases. Returns true, for a namespace-scope registration.
bool atEachCaseStart(std::function<void()> setUp);
// Has `tearDown` run at the end of every case, after its fixture, while the case's environment
// is still in force: what lets go of the process-wide state a case opened there.
bool atEachCaseEnd(std::function<void()> tearDown);

} // namespace dud::test
