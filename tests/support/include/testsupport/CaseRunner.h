#pragma once
// How the test main runs cases (CaseRunner.cpp): every case in its own environment
// (TestEnvironment.h) under a bound that only catches a hang, and the cases of suites marked
// DUD_FRESH_PROCESS_PER_CASE each in a child forked for it.

#include <functional>
#include <string>
#include <vector>

namespace dud::test {

// Adds the listener that gives each case its environment and, when DUD_TEST_CASE_TIMEOUT holds a
// number of seconds, ends the process naming the case (or suite set-up) that outlasts it.
void installCaseListener();

// Has `setUp` run at the start of every case, inside the case's own environment (its folders
// made), in the order given: what a test executable writes into the configuration for all its
// cases. Returns true, for a namespace-scope registration.
bool atEachCaseStart(std::function<void()> setUp);

// The cases the gtest filter selects from suites marked for a fresh process ("Suite.Case");
// `others` is set to the number of the other cases it selects.
std::vector<std::string> casesNeedingFreshProcess(int& others);

// Runs each case in a child forked for it; `runCases(filter)` runs in the child and gives its exit
// code. Returns 0 when every child passed; the failed ones are named on standard output.
int runEachInChild(const std::vector<std::string>& cases, const std::function<int(const std::string&)>& runCases);

// The gtest filter `filter` with `cases` taken out.
std::string filterWithout(const std::string& filter, const std::vector<std::string>& cases);

} // namespace dud::test
