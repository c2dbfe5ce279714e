#pragma once
// Where a test process of a test run keeps its temporary files: its own folder
// "<temporary folder>/dudtmp.u<uid>.<process namespace>.XXXXXX", its TMPDIR. The test main
// removes it at exit when it is empty; the leftover check fails on what is left in one whose
// process has ended. Header-only: the leftover check is no test program.

#include <string>
#include <unistd.h>

namespace dud::test {

// The names of this user's test processes' temporary folders start so.
inline std::string testTempPrefix() { return "dudtmp.u" + std::to_string(::getuid()) + "."; }

} // namespace dud::test
