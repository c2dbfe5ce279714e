#pragma once
// A child process for cross-process tests: started with pipes on its standard input and output,
// killed and reaped when the object goes away, so a failing test never leaves it behind.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dud::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // `env` entries "NAME=value" are added to (or replace) the inherited environment. With
    // `errorFile` the child's standard error goes to that file (made anew), else it is inherited.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}, const std::string& errorFile = {});
    // One line of the child's standard output without its line feed; nullopt on time-out or EOF.
    // The default time-outs only catch a hang: a child under the sanitizers on a loaded machine
    // starts slowly (its first line took over 5 s with the load at 100 on 8 cores).
    std::optional<std::string> readLine(int timeoutMs = 60000);
    // Reads lines until one equals `line`; false on time-out or EOF.
    bool waitForLine(const std::string& line, int timeoutMs = 30000);
    bool writeLine(const std::string& line);
    // Ends the child's standard input: a child that serves until then ends by itself.
    void closeInput();
    // The exit code (128 + signal when killed), or -1 when it has not ended within the time.
    int waitExit(int timeoutMs = 30000);
    void kill(int signal);
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !exited_; }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    std::string pending_;
};

// Resident memory of a process in kB (VmRSS), 0 when it cannot be read.
long residentKb(pid_t pid);
// CPU time of a live process (user and system, all its threads) in seconds, 0 when it cannot
// be read.
double cpuSeconds(pid_t pid);
// Descriptors a live process holds open, 0 when they cannot be read.
int openDescriptors(pid_t pid);

} // namespace dud::test
