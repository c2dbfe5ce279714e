#pragma once
// Where a test process of a test run keeps its temporary files: its own folder
// "<temporary folder>/dudtmp.u<uid>.<process namespace>.XXXXXX", its TMPDIR. The test main
// removes it at exit when it is empty; the leftover check fails on what is left in one whose
// process has ended. Header-only: the leftover check is no test program.
//
// A test process's and each case's runtime folder (XDG_RUNTIME_DIR) is "/tmp/dudrun.XXXXXX"
// whatever TMPDIR is: the message endpoints' socket paths in it, long with the namespace in
// their names, and every socket a test binds (UnixSocket.h) stay within a socket path's limit. Its file "owner" holds the namespace that made
// it; the test main removes the folder with its case, the leftover check one whose process has
// ended (failing on what was in it).

#include <string>
#include <unistd.h>

namespace dud::test {

// The names of this user's test processes' temporary folders start so.
inline std::string testTempPrefix() { return "dudtmp.u" + std::to_string(::getuid()) + "."; }

inline constexpr const char* kRuntimeFolderBase = "/tmp";
inline constexpr const char* kRuntimeFolderPrefix = "dudrun.";
inline constexpr const char* kRuntimeFolderOwner = "owner";

} // namespace dud::test
