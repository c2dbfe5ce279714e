/*
 * Runs a program with its input and output on pipes, and reads process figures from /proc. start()
 * makes the pipes and the child; readLine() collects output in pending_ and hands it out line by
 * line, with waitForLine() built on it; waitExit() reaps the child and keeps its exit code for
 * later calls. Each wait works against a deadline on the monotonic clock.
 */
#include <testsupport/ChildProcess.h>

#include <platform/Tick.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dud::test {

ChildProcess::~ChildProcess() {
    // SIGKILL cannot be caught, so the wait is normally short; it reaps the child, which would
    // otherwise stay a zombie of the test process.
    if (running()) {
        ::kill(pid_, SIGKILL);
        waitExit(5000);
    }
    if (in_ >= 0)
        ::close(in_);
    if (out_ >= 0)
        ::close(out_);
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& errorFile) {
    // Without an error file the child shares the caller's stderr.
    const int error = errorFile.empty() ? -1 : ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (!errorFile.empty() && error < 0)
        return false;
    int toChild[2], fromChild[2];
    // Close-on-exec leaves the program only the copies dup2 makes, which lose the flag. Otherwise
    // it would hold the write end of its own input and never see the end that closeInput()
    // signals.
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        if (error >= 0)
            ::close(error);
        return false;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        if (error >= 0)
            ::close(error);
        return false;
    }
    // An entry in env replaces the inherited one of the same key: with A=2 given, an inherited A=1
    // is dropped, so the child never sees both.
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& add : env)
            replaced |= add.substr(0, add.find('=')) == key;
        if (!replaced)
            envStore.push_back(entry);
    }
    envStore.insert(envStore.end(), env.begin(), env.end());
    // The pointers are taken once envStore is complete, as its growth would move the strings. All
    // of it is built before fork(), because the child of a threaded process should not allocate
    // memory.
    std::vector<char*> envp, argv;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        if (error >= 0)
            dup2(error, STDERR_FILENO);
        // An ignored signal stays ignored across execve, so the default is restored for the
        // program.
        signal(SIGPIPE, SIG_DFL);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. start() has no sign of that and returns true; the caller
        // sees exit code 127. _exit skips the exit handlers and buffers copied from the parent.
        _exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (error >= 0)
        ::close(error);
    if (pid < 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return false;
    }
    in_ = toChild[1];
    out_ = fromChild[0];
    pid_ = pid;
    exited_ = false;
    return true;
}

std::optional<std::string> ChildProcess::readLine(int timeoutMs) {
    const int64_t deadline = platform::monotonicMs() + timeoutMs;
    for (;;) {
        // Buffered output comes before the clock, so a line already read is returned even with no
        // time left. One read may bring several: "a\nb\nc" gives "a" and leaves "b\nc".
        const size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        const int64_t left = deadline - platform::monotonicMs();
        if (out_ < 0 || left <= 0)
            return std::nullopt;
        pollfd pfd {out_, POLLIN, 0};
        const int rc = poll(&pfd, 1, static_cast<int>(left));
        // A signal interrupted the poll; the next round waits only for the time that remains.
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return std::nullopt;
        char buf[4096];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        // 0 is the end of the output. Text after the last newline stays in pending_ and is not
        // returned.
        if (n <= 0)
            return std::nullopt;
        pending_.append(buf, static_cast<size_t>(n));
    }
}

// Lines before the wanted one are consumed and lost to later reads. One deadline covers them all,
// so a talkative child does not extend the wait.
bool ChildProcess::waitForLine(const std::string& line, int timeoutMs) {
    const int64_t deadline = platform::monotonicMs() + timeoutMs;
    for (;;) {
        const int64_t left = deadline - platform::monotonicMs();
        if (left <= 0)
            return false;
        const auto got = readLine(static_cast<int>(left));
        if (!got)
            return false;
        if (*got == line)
            return true;
    }
}

bool ChildProcess::writeLine(const std::string& line) {
    if (in_ < 0)
        return false;
    const std::string out = line + "\n";
    return ::write(in_, out.data(), out.size()) == static_cast<ssize_t>(out.size());
}

void ChildProcess::closeInput() {
    if (in_ >= 0) {
        ::close(in_);
        // Keeps the destructor from closing a number that may by then belong to another
        // descriptor.
        in_ = -1;
    }
}

// Gives the exit code, or 128 plus the signal that ended the child: 137 for SIGKILL (9). -1 means
// not started, still running at the deadline, or a status that could not be learned.
int ChildProcess::waitExit(int timeoutMs) {
    if (pid_ <= 0)
        return -1;
    // A child can be reaped only once, so later calls answer from the kept code.
    if (exited_)
        return exitCode_;
    const int64_t deadline = platform::monotonicMs() + timeoutMs;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status)
                                          : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
            return exitCode_;
        }
        // Reaped by someone else (a case's end sweeps what its namespace left): no status to learn.
        if (r < 0 && errno == ECHILD) {
            exited_ = true;
            exitCode_ = -1;
            return exitCode_;
        }
        if (platform::monotonicMs() >= deadline)
            return -1;
        usleep(5000);
    }
}

void ChildProcess::kill(int signal) {
    if (running())
        ::kill(pid_, signal);
}

// atol skips the blanks after the label and stops at the unit. A process that is gone gives 0.
long residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces; the fields after it are plain. utime and stime
    // are the 14th and 15th, the 12th and 13th after the name.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    double ticks = 0;
    // The first field after the name is the 3rd of the line, hence the start at 3. 250 ticks at
    // 100 per second make 2.5 seconds.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::atof(field.c_str());
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// The error code keeps a process that ends during the count from throwing. Asked about the calling
// process, the count includes the descriptor the iteration itself holds open.
int openDescriptors(pid_t pid) {
    int n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
         it.increment(ec))
        ++n;
    return n;
}

} // namespace dud::test
