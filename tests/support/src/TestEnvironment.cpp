#include <testsupport/TestEnvironment.h>
#include <testsupport/TestTempFolder.h>

#include <platform/Names.h>
#include <platform/PathParts.h>
#include <platform/Process.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

#include "BuildPaths.h"

namespace dud::test {

namespace {
std::string g_tempDir;
std::string g_tmpDir;   // TMPDIR of the process and its children
bool g_cleaned = false;
// A killed process ends at once unless the machine is very busy; this only bounds a hang.
constexpr int kChildEndMs = 10000;

// A new folder from a mkdtemp pattern; a test process cannot go on without it.
std::string newFolder(std::string pattern) {
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

} // namespace

void setUpProcessEnvironment() {
    // The namespace of a test process: its program name and process id, unique while it runs,
    // inside the namespace of the test run when CTest gives one.
    const std::string testRun = platform::namespaceValue();
    const std::string base = platform::fileNameOf(platform::programPath());
    const std::string ns = (testRun.empty() ? "" : testRun + ".") + base + "." + std::to_string(getpid());
    setenv("DUD_NAMESPACE", ns.c_str(), 1);

    g_tempDir = newFolder((std::filesystem::temp_directory_path() / "dudt-XXXXXX").string());
    // In a test run the folder sits where the leftover check finds it once the process has
    // ended; run by hand it goes with the rest.
    g_tmpDir = newFolder(testRun.empty() ? g_tempDir + "/tmp.XXXXXX"
                                         : (std::filesystem::temp_directory_path() / testTempPrefix()).string() +
                                               ns + ".XXXXXX");
    setenv("TMPDIR", g_tmpDir.c_str(), 1);
    const std::string config = g_tempDir + "/config";
    const std::string run = g_tempDir + "/run";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(run);
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Tests never need a sound card; ALSA's null device always opens.
    if (!std::getenv("DUD_AUDIO_DEVICE"))
        setenv("DUD_AUDIO_DEVICE", "null", 1);
}

void cleanUpProcessEnvironment() {
    if (g_cleaned || g_tempDir.empty())
        return;
    g_cleaned = true;
    // Children left by a failed test: only processes of this test's own namespace. Gone before
    // their blocks are removed, so none is made again after.
    if (!platform::namespaceValue().empty()) {
        const std::vector<pid_t> left = platform::namespaceProcesses();
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        for (pid_t pid : left) {
            platform::waitForExit(pid, kChildEndMs);
            waitpid(pid, nullptr, WNOHANG);
        }
    }
    const std::string prefix = "dud." + platform::scopedName("");
    if (DIR* dir = opendir("/dev/shm")) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.rfind(prefix, 0) == 0)
                unlink(("/dev/shm/" + name).c_str());
        }
        closedir(dir);
    }
    // What a test or its children left in the temporary folder stays there for the leftover
    // check, which fails on it.
    if (::rmdir(g_tmpDir.c_str()) != 0 && errno == ENOTEMPTY) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(g_tmpDir, ec))
            std::fprintf(stderr, "left in the temporary folder: %s\n", e.path().c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(g_tempDir, ec);
}

std::string tempDir() { return g_tempDir; }
// Test programs are built into <build>/tests-bin, the system's programs into <build>/bin.
std::string binDir() { return platform::programFolder() + "/../bin"; }
std::string testsBinDir() { return platform::programFolder(); }
std::string sourceDir() { return DUD_SOURCE_DIR; }

} // namespace dud::test
