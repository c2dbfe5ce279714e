/*
 * Starts programs, finds and kills running ones, and waits for them to end. The searches share one
 * walk over /proc that keeps only other processes of the same user and the same DUD_NAMESPACE; a
 * match function then narrows the list, by executable name or not at all. Killing by name builds
 * on that search. A started child is always waited for, by the caller or by a detached thread, so
 * that none is left as a zombie.
 */
#include <platform/Process.h>

#include <platform/Debug.h>
#include <platform/Names.h>
#include <platform/PathParts.h>
#include <platform/Tick.h>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits.h>
#include <spawn.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace dud::platform {

std::string programPath() {
    char buf[PATH_MAX];
    // readlink() adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string programFolder() {
    return parentFolderOf(programPath());
}

namespace {

// Gives the exit code, or 128 plus the signal number as shells do: a child ended by SIGKILL (9)
// gives 137. An interrupted wait is repeated; any other failure gives -1.
int waitForChild(pid_t pid) {
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, 0) == pid)
            break;
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// The file name of a process's executable, "" for zombies and processes we may not inspect.
std::string executableName(const std::string& procDir) {
    char buf[PATH_MAX];
    const ssize_t n = readlink((procDir + "/exe").c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string path(buf, static_cast<size_t>(n));
    static constexpr std::string_view deleted = " (deleted)";
    // Linux adds this suffix when the executable was removed or replaced while running; without
    // the cut such a process would no longer match its name.
    if (path.size() > deleted.size() && path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    return fileNameOf(path);
}

// DUD_NAMESPACE of another process ("" when unset); false when its environment is unreadable.
bool namespaceOf(const std::string& procDir, std::string& ns) {
    std::ifstream in(procDir + "/environ", std::ios::binary);
    if (!in)
        return false;
    const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ns.clear();
    static constexpr std::string_view key = "DUD_NAMESPACE=";
    size_t pos = 0;
    while (pos < env.size()) {
        size_t end = env.find('\0', pos);
        if (end == std::string::npos)
            end = env.size();
        const std::string_view entry(env.data() + pos, end - pos);
        // Entries are separated by zero bytes; if the key occurs twice, the last one wins.
        if (entry.starts_with(key))
            ns = std::string(entry.substr(key.size()));
        pos = end + 1;
    }
    return true;
}

// Calls match with the "/proc/<pid>" folder of each process that passes the filters. A process may
// end at any moment during the walk, so a failed stat or read just skips it.
template <typename Match>
std::vector<pid_t> scanProcesses(Match match) {
    std::vector<pid_t> found;
    DIR* dir = opendir("/proc");
    if (!dir)
        return found;
    const uid_t me = getuid();
    const pid_t self = getpid();
    const std::string ourNamespace = namespaceValue();
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Keeps only names that are numbers throughout: "123" passes, "self" does not.
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        const std::string procDir = std::string("/proc/") + e->d_name;
        struct stat st {};
        if (stat(procDir.c_str(), &st) != 0 || st.st_uid != me)
            continue;
        std::string ns;
        if (!namespaceOf(procDir, ns) || ns != ourNamespace)
            continue;
        if (match(procDir))
            found.push_back(static_cast<pid_t>(pid));
    }
    closedir(dir);
    return found;
}

} // namespace

StartResult startProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingFolder, bool wait) {
    StartResult result;
    std::string path = program;
    // A relative program is taken from the working folder: "bin/tool" in "/opt/x" becomes
    // "/opt/x/bin/tool".
    if (!path.empty() && path[0] != '/' && !workingFolder.empty())
        path = workingFolder + "/" + path;

    // The pointers lead into path and args, so neither may change before the spawn.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling even when we ignore SIGPIPE.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    // The child would otherwise inherit the signals blocked in the calling thread. Both signal
    // sets count only because of the flags set next.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    // The error comes back as the return value, not through errno.
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        debugLine("startProgram: cannot start '" + path + "': " + std::strerror(rc));
        return result;
    }
    result.started = true;
    result.pid = pid;
    if (wait) {
        result.exitCode = waitForChild(pid);
    } else {
        // Collects the child when it ends; exitCode is not filled in on this path.
        std::thread([pid] { waitForChild(pid); }).detach();
    }
    return result;
}

// Acts on the process that calls it. With SIGXFSZ ignored, a write past the limit fails with EFBIG
// instead of ending the process. The hard limit is lowered too, so an unprivileged process cannot
// raise it again.
void limitFileSizeInChild(std::int64_t bytes) {
    const rlimit limit {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
}

std::vector<pid_t> findProcesses(const std::string& fileName) {
    // executableName() gives "" for processes it cannot inspect, so an empty name would match all
    // of those.
    if (fileName.empty())
        return {};
    return scanProcesses([&](const std::string& procDir) {
        return executableName(procDir) == fileName;
    });
}

// Counts the signals sent, not the exits: a process may still be ending when this returns.
int endProcesses(const std::string& fileName) {
    int ended = 0;
    for (pid_t pid : findProcesses(fileName)) {
        if (kill(pid, SIGKILL) == 0)
            ++ended;
    }
    return ended;
}

// A negative timeout waits without limit, and 0 only looks once. True means the process has ended
// or did not exist; a timeout or another error gives false.
bool waitForExit(pid_t pid, int timeoutMs) {
    // A pidfd names this very process, so a reused pid cannot be mistaken for it.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd p {fd, POLLIN, 0};
    const int64_t deadline = monotonicMs() + timeoutMs;
    int rc = 0;
    for (;;) {
        // Worked out again on each round, so an interrupted poll continues with the time left
        // instead of starting over.
        const int64_t left = timeoutMs < 0 ? -1 : std::max<int64_t>(0, deadline - monotonicMs());
        rc = poll(&p, 1, static_cast<int>(left));
        if (rc >= 0 || errno != EINTR)
            break;
    }
    close(fd);
    return rc > 0;
}

// Returns 0 once the signal is sent, else the errno of kill(); it does not wait for the exit.
int endProcess(pid_t pid) {
    return kill(pid, SIGKILL) == 0 ? 0 : errno;
}

std::vector<pid_t> namespaceProcesses() {
    return scanProcesses([](const std::string&) { return true; });
}

} // namespace dud::platform
