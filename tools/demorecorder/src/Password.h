#pragma once
// Where the demo recorder's password comes from. A command line is readable by every local user
// (the process list), so the password is taken from a file or the environment; the command line
// stays for tests.

#include <optional>
#include <string>

namespace dud::demorecorder {

// The environment variable that holds the password when no file is given.
inline constexpr const char* kPasswordVariable = "DUD_DEMO_PASSWORD";
// Used when none is given.
inline constexpr const char* kDefaultPassword = "admin";

// The password from, in this order: `given` (the command line), the first line of `file` (when
// not empty; its line end is not part of it), `environment` (when not null), the default. False
// when the file is given and cannot be read.
bool resolvePassword(const std::optional<std::string>& given, const std::string& file, const char* environment,
                     std::string& password);

} // namespace dud::demorecorder
