#pragma once
// Processes: the running program's path, starting programs without a window or shell, and
// finding and ending processes by executable file name within this user's namespace.

#include <platform/DudPlatformExport.h>

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dud::platform {

// Absolute path of the running program (/proc/self/exe), and its folder (no trailing slash).
DUDPLATFORM_EXPORT std::string programPath();
DUDPLATFORM_EXPORT std::string programFolder();

struct StartResult {
    bool started = false;
    pid_t pid = -1;
    int exitCode = -1;   // with wait: the exit status, or 128 + signal number
};

// Starts `program` (a path; relative paths are taken from `workingFolder` when not empty) with
// `args` (argv[1..]), standard input from /dev/null, in `workingFolder` when not empty. No shell
// is involved. With `wait` the call returns when the child has ended; without, the child is reaped
// in the background. started is false when the program could not be run at all.
DUDPLATFORM_EXPORT StartResult startProgram(const std::string& program,
                                            const std::vector<std::string>& args,
                                            const std::string& workingFolder, bool wait);

// For a child between fork and exec (async-signal-safe, so it may run there): every file the
// program then writes stops at `bytes` (RLIMIT_FSIZE, kept across exec). A write past it fails
// with EFBIG, since SIGXFSZ is ignored: the program reports the failure instead of being killed
// and dumping core. The file keeps the bytes up to the limit.
DUDPLATFORM_EXPORT void limitFileSizeInChild(std::int64_t bytes);

// Processes of this user, in this namespace (same DUD_NAMESPACE or both without), whose
// executable's file name is exactly `fileName`; this process is never listed.
DUDPLATFORM_EXPORT std::vector<pid_t> findProcesses(const std::string& fileName);

// Ends (SIGKILL, like TerminateProcess) every process findProcesses() lists; returns how many.
DUDPLATFORM_EXPORT int endProcesses(const std::string& fileName);

// Waits up to `timeoutMs` (below 0: no limit) for the process `pid` to end; true when it has
// ended (or is gone). Works for children that another thread reaps.
DUDPLATFORM_EXPORT bool waitForExit(pid_t pid, int timeoutMs);

// Ends one process (SIGKILL); 0, or the errno of the failure.
DUDPLATFORM_EXPORT int endProcess(pid_t pid);

// Every process of this user and namespace but this one (for test clean-up).
DUDPLATFORM_EXPORT std::vector<pid_t> namespaceProcesses();

} // namespace dud::platform
