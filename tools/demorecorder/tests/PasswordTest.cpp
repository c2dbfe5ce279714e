// The demo recorder takes its password from a file or the environment before its default; the
// command line (for tests) comes first.
#include "Password.h"

#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace {

using dud::demorecorder::resolvePassword;

// Runs a table of source combinations through resolvePassword, where each row leaves out the
// sources ahead of the one it expects to win, and checks both the returned success and the
// password written to the last argument.
TEST(DemoRecorderPassword, ComesFromTheCommandLineAFileTheEnvironmentOrTheDefaultInThatOrder) {
    const std::string file = dud::test::tempDir() + "/demo-password";
    // Binary mode keeps the CR, so expecting "from-file" shows that the whole CRLF is cut, not
    // just the LF.
    std::ofstream(file, std::ios::binary) << "from-file\r\nsecond line\n";
    const std::string missing = dud::test::tempDir() + "/no-such-password";
    const struct {
        const char* name;
        std::optional<std::string> given;
        // Empty means no file is named; a named but unreadable one fails even with "from-env" set.
        std::string file;
        // nullptr stands for an unset variable, unlike "".
        const char* environment;
        bool ok;
        std::string password;
    } cases[] = {
        {"command line first", "typed", file, "from-env", true, "typed"},
        {"then the file's first line", std::nullopt, file, "from-env", true, "from-file"},
        {"then the environment", std::nullopt, "", "from-env", true, "from-env"},
        {"an empty variable is a password", std::nullopt, "", "", true, ""},
        {"then the default", std::nullopt, "", nullptr, true, "admin"},
        {"a file that cannot be read is an error", std::nullopt, missing, "from-env", false, ""},
    };
    for (const auto& c : cases) {
        // No row expects this value, so a success that writes nothing fails.
        std::string password = "untouched";
        EXPECT_EQ(resolvePassword(c.given, c.file, c.environment, password), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(password, c.password) << c.name;
        }
    }
}

} // namespace
