#include <testsupport/TestEnvironment.h>
#include <testsupport/TestTempFolder.h>

#include <platform/Names.h>
#include <platform/PathParts.h>
#include <platform/Process.h>

#include <QByteArray>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>
#include <utility>

#include "BuildPaths.h"

namespace dud::test {

namespace {

// What a process or a case has of its own: the namespace, a folder holding its configuration,
// its TMPDIR and its runtime folder (TestTempFolder.h).
struct Scope {
    std::string ns;
    std::string tempDir;
    std::string tmpDir;
    std::string runDir;
};

std::string g_testRun;      // the namespace CTest gives the run ("" when run by hand)
std::string g_systemTemp;   // the temporary folder the process was started with
Scope g_process;
Scope g_case;               // empty between cases
pid_t g_owner = 0;          // the process that set g_process up
int g_caseCount = 0;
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

// qputenv rather than setenv: Qt's own readers of the environment take the same lock.
void putEnv(const char* name, const std::string& value) {
    qputenv(name, QByteArray::fromStdString(value));
}

// The folders of `s`, made under `parent` (the system's temporary folder for a process); in a
// test run the TMPDIR sits where the leftover check finds it once the process has ended, run by
// hand it goes with the rest. The runtime folder is short whatever TMPDIR is.
void makeScope(Scope& s, const std::string& ns, const std::string& parent) {
    s.ns = ns;
    s.tempDir = newFolder(parent + "/dudt-XXXXXX");
    s.tmpDir = newFolder(g_testRun.empty()
                             ? s.tempDir + "/tmp.XXXXXX"
                             : g_systemTemp + "/" + testTempPrefix() + ns + ".XXXXXX");
    std::filesystem::create_directories(s.tempDir + "/config");
    // Made 0700 by mkdtemp, as a runtime folder must be.
    s.runDir = newFolder(std::string(kRuntimeFolderBase) + "/" + kRuntimeFolderPrefix + "XXXXXX");
    std::ofstream(s.runDir + "/" + kRuntimeFolderOwner) << ns;
}

void putScope(const Scope& s) {
    putEnv("DUD_NAMESPACE", s.ns);
    putEnv("TMPDIR", s.tmpDir);
    putEnv("XDG_CONFIG_HOME", s.tempDir + "/config");
    putEnv("XDG_RUNTIME_DIR", s.runDir);
}

void setUpProcessScope() {
    // The namespace of a test process: its program name and process id, unique while it runs,
    // inside the namespace of the test run when CTest gives one.
    const std::string base = platform::fileNameOf(platform::programPath());
    const std::string ns = (g_testRun.empty() ? "" : g_testRun + ".") + base + "." + std::to_string(getpid());
    g_process = {};
    makeScope(g_process, ns, g_systemTemp);
    g_owner = getpid();
    putScope(g_process);
}

// Ends what the namespace in force still runs, removes its blocks and its folders, and names
// what was left in its TMPDIR (kept there for the leftover check).
void endScope(const Scope& s, const std::string& who) {
    putEnv("DUD_NAMESPACE", s.ns);
    // Children left by a failed test: only processes of this namespace. Gone before their blocks
    // are removed, so none is made again after.
    if (!platform::namespaceValue().empty()) {
        const std::vector<pid_t> left = platform::namespaceProcesses();
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        for (pid_t pid : left) {
            platform::waitForExit(pid, kChildEndMs);
            waitpid(pid, nullptr, WNOHANG);
        }
    }
    // The trailing dot keeps case 1's sweep off case 12's blocks.
    const std::string prefix = "dud." + platform::scopedName("");
    if (DIR* dir = opendir("/dev/shm")) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.rfind(prefix, 0) == 0)
                unlink(("/dev/shm/" + name).c_str());
        }
        closedir(dir);
    }
    if (::rmdir(s.tmpDir.c_str()) != 0 && errno == ENOTEMPTY) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(s.tmpDir, ec))
            std::fprintf(stderr, "%s left in the temporary folder: %s\n", who.c_str(), e.path().c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(s.tempDir, ec);
    std::filesystem::remove_all(s.runDir, ec);
}

} // namespace

void setUpProcessEnvironment() {
    // A process set up anew has no case yet.
    g_case = {};
    g_caseCount = 0;
    g_testRun = platform::namespaceValue();
    g_systemTemp = std::filesystem::temp_directory_path().string();
    setUpProcessScope();
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Tests never need a sound card; ALSA's null device always opens.
    if (!std::getenv("DUD_AUDIO_DEVICE"))
        setenv("DUD_AUDIO_DEVICE", "null", 1);
}

void cleanUpProcessEnvironment() {
    if (g_owner != getpid() || g_process.tempDir.empty())
        return;
    if (!g_case.tempDir.empty())
        cleanUpCaseEnvironment("the last case");
    const Scope s = g_process;
    g_process = {};
    // What the process's own namespace names covers every case's too.
    endScope(s, "the test process");
}

void setUpCaseEnvironment() {
    if (!g_case.tempDir.empty())
        cleanUpCaseEnvironment("the case before");
    makeScope(g_case, g_process.ns + "." + std::to_string(++g_caseCount), g_process.tempDir);
    putScope(g_case);
}

void cleanUpCaseEnvironment(const std::string& caseName) {
    if (g_case.tempDir.empty())
        return;
    const Scope s = g_case;
    g_case = {};
    endScope(s, caseName);
    putScope(g_process);
}

namespace {
std::function<void()> g_applicationEnd;
} // namespace

void endApplication() {
    if (auto end = std::exchange(g_applicationEnd, nullptr))
        end();
}

void setApplicationEnd(std::function<void()> end) { g_applicationEnd = std::move(end); }

std::string tempDir() { return g_case.tempDir.empty() ? g_process.tempDir : g_case.tempDir; }
std::string runtimeFolder() { return g_case.runDir.empty() ? g_process.runDir : g_case.runDir; }
// Test programs are built into <build>/tests-bin, the system's programs into <build>/bin.
std::string binDir() { return platform::programFolder() + "/../bin"; }
std::string testsBinDir() { return platform::programFolder(); }
std::string sourceDir() { return DUD_SOURCE_DIR; }

} // namespace dud::test
