#pragma once
// Starting and ending the console's companion programs, all of them files of the console's own
// program folder.

#include <string>
#include <vector>

namespace dud::console::internal {

// Starts `folder`/`name` with `args` (no shell, standard input from /dev/null) in `folder`.
// False, with a diagnostic line, when it cannot be started.
bool startInFolder(const std::string& folder, const std::string& name, const std::vector<std::string>& args);

// Ends every process of this user and namespace, the caller excepted, whose executable is exactly
// `folder`/`name`: SIGTERM, up to `graceMs` for all of them, then SIGKILL. A same-named program of
// another folder is left alone. Each failure gets a diagnostic line; true when all have ended.
bool endInFolder(const std::string& folder, const std::string& name, int graceMs = 2000);

} // namespace dud::console::internal
