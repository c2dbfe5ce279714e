#pragma once
// What every test process gets from the shared test main: its own DUD_NAMESPACE (inside the one
// CTest gives the test run), a private XDG_CONFIG_HOME and XDG_RUNTIME_DIR in a temporary folder,
// its own TMPDIR (TestTempFolder.h), and at exit the removal of that folder, of its namespace's
// shared-memory blocks and of any process left in its namespace, and of its TMPDIR when the
// tests left it empty.

#include <string>

namespace dud::test {

// Sets the environment up; called once by the test main before anything else runs.
void setUpProcessEnvironment();
// Removes what setUpProcessEnvironment() and the tests made; safe to call twice.
void cleanUpProcessEnvironment();

// The temporary folder of this test process.
std::string tempDir();
// build/bin (the programs), the test executables' folder and the source tree.
std::string binDir();
std::string testsBinDir();
std::string sourceDir();

} // namespace dud::test
