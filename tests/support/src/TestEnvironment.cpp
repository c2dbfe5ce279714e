#include <testsupport/TestEnvironment.h>

#include <platform/Names.h>
#include <platform/PathParts.h>
#include <platform/Process.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

namespace dud::test {

namespace {
std::string g_tempDir;
bool g_cleaned = false;
// A killed process ends at once unless the machine is very busy; this only bounds a hang.
constexpr int kChildEndMs = 10000;

} // namespace

void setUpProcessEnvironment() {
    // The namespace of a test process: its program name and process id, unique while it runs,
    // inside the namespace of the test run when CTest gives one.
    const std::string testRun = platform::namespaceValue();
    const std::string base = platform::fileNameOf(platform::programPath());
    const std::string ns = (testRun.empty() ? "" : testRun + ".") + base + "." + std::to_string(getpid());
    setenv("DUD_NAMESPACE", ns.c_str(), 1);

    std::string tmpl = (std::filesystem::temp_directory_path() / "dudt-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_tempDir = tmpl;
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
    std::error_code ec;
    std::filesystem::remove_all(g_tempDir, ec);
}

std::string tempDir() { return g_tempDir; }
// Test programs are built into <build>/tests-bin, the system's programs into <build>/bin.
std::string binDir() { return platform::programFolder() + "/../bin"; }
std::string testsBinDir() { return platform::programFolder(); }
std::string sourceDir() { return DUD_SOURCE_DIR; }

} // namespace dud::test
