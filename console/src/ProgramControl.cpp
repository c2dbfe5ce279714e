/*
 * Starts and stops processes that are identified by full path instead of by name alone. Both entry
 * points build that path with the same helper; ending then compares it with what /proc reports for
 * each process found by name. Failures are logged here, and callers only get a boolean.
 */
#include "ProgramControl.h"

#include <common/CSFunc.h>
#include <platform/Process.h>
#include <platform/Tick.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits.h>
#include <unistd.h>

namespace dud::console::internal {

namespace {

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The executable of a running process; "" when it cannot be read.
std::string executableOf(pid_t pid) {
    char buf[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    // readlink adds no terminator, so the string is built from the returned length.
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<size_t>(n));
}

} // namespace

bool startInFolder(const std::string& folder, const std::string& name, const std::vector<std::string>& args) {
    const std::string path = joined(folder, name);
    if (!dud::platform::startProgram(path, args, folder, false).started) {
        CSFunc::s_S_Debug("DUD: cannot start %s", path.c_str());
        return false;
    }
    return true;
}

bool endInFolder(const std::string& folder, const std::string& name, int graceMs) {
    const std::string path = joined(folder, name);
    std::vector<pid_t> targets;
    for (pid_t pid : dud::platform::findProcesses(name)) {
        // The link in /proc holds the resolved absolute path, so `folder` must be absolute and
        // free of symbolic links to match.
        if (executableOf(pid) == path)
            targets.push_back(pid);
    }
    bool allEnded = true;
    for (pid_t pid : targets) {
        // ESRCH means the process has already gone, which is the wanted result.
        if (kill(pid, SIGTERM) != 0 && errno != ESRCH)
            CSFunc::s_S_Debug("DUD: cannot end %s (pid %d): %s", path.c_str(), static_cast<int>(pid), std::strerror(errno));
    }
    // All targets share one deadline: with 2000 ms, if the first takes 1500, the second has 500
    // left.
    const int64_t deadline = dud::platform::monotonicMs() + graceMs;
    for (pid_t pid : targets) {
        const int left = static_cast<int>(std::max<int64_t>(0, deadline - dud::platform::monotonicMs()));
        if (dud::platform::waitForExit(pid, left))
            continue;
        CSFunc::s_S_Debug("DUD: %s (pid %d) did not end within %d ms; killing it", path.c_str(), static_cast<int>(pid),
                          graceMs);
        if (const int err = dud::platform::endProcess(pid); err != 0 && err != ESRCH) {
            CSFunc::s_S_Debug("DUD: cannot kill %s (pid %d): %s", path.c_str(), static_cast<int>(pid), std::strerror(err));
            // After the kill each process gets a fresh `graceMs`, so the call can outlast the
            // shared deadline.
            allEnded = false;
        } else if (!dud::platform::waitForExit(pid, graceMs)) {
            allEnded = false;
        }
    }
    return allEnded;
}

} // namespace dud::console::internal
