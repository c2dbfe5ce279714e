#pragma once
// What every test process gets from the shared test main: its own DUD_NAMESPACE (inside the one
// CTest gives the test run), a private XDG_CONFIG_HOME in a temporary folder, a private
// XDG_RUNTIME_DIR short whatever TMPDIR is and its own TMPDIR (both TestTempFolder.h), and at
// exit the removal of those folders, of its namespace's
// shared-memory blocks and of any process left in its namespace, and of its TMPDIR when the
// tests left it empty.
//
// Every test case gets the same again inside the process's: the namespace
// "<process namespace>.<case number>", configuration and runtime folders and a TMPDIR of its own,
// and at its end its children ended, its blocks swept and its folders removed. Between cases
// (a suite's SetUpTestSuite and TearDownTestSuite) the process's own are in force, so a fixture
// built once for a suite outlives its cases.

#include <functional>
#include <string>

namespace dud::test {

// Sets the environment up; called once by the test main before anything else runs.
void setUpProcessEnvironment();
// Removes what setUpProcessEnvironment() and the tests made; safe to call twice; only the
// process that set it up removes it.
void cleanUpProcessEnvironment();

// A case's own environment, set in force; and its end (children, blocks, folders), after which
// the process's is in force again. `caseName` only names what a case left behind.
void setUpCaseEnvironment();
void cleanUpCaseEnvironment(const std::string& caseName);

// Ends the test main's application object now, with its windows and display connection and the
// threads they keep, for a check that must come after (nothing when none is left). Main thread.
void endApplication();
// For the test main: how to end its application object (empty once it has ended by itself).
void setApplicationEnd(std::function<void()> end);

// The temporary folder of this test process (of the running case while one runs).
std::string tempDir();
// Its runtime folder (XDG_RUNTIME_DIR), short whatever TMPDIR is: where a socket a test binds lies.
std::string runtimeFolder();
// build/bin (the programs), the test executables' folder and the source tree.
std::string binDir();
std::string testsBinDir();
std::string sourceDir();

} // namespace dud::test
