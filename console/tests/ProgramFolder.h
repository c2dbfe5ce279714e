#pragma once
// A temporary program folder for the console: the fake companion programs (and, when asked, a
// copy of DUD) in "<temp>/prog/bin" with the language files, the libraries reached through
// "<temp>/prog/lib". The fakes note what happens to them in one log file.

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <platform/Process.h>
#include <platform/WindowMessages.h>

#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dud::test {

struct ProgramFolder {
    std::string root = tempDir() + "/prog";
    std::string bin = root + "/bin";
    // A log of its own per folder: a companion an earlier test's console started late still
    // writes to the log it inherited, not to this one.
    std::string log = tempDir() + "/fakes-" + std::to_string(++s_made) + ".log";

    // Made anew for each test: what an earlier test of the same process left (its folder, its
    // programs' log) would otherwise be taken for this test's.
    explicit ProgramFolder(bool withConsole) {
        namespace fs = std::filesystem;
        fs::remove_all(root);
        fs::remove(log);
        fs::create_directories(bin + "/Language");
        fs::create_directory_symlink(fs::canonical(binDir() + "/../lib"), root + "/lib");
        for (const char* fake : {"Gallimont", "Rivenholt", "Ostrebel", "Quillet"})
            fs::copy_file(testsBinDir() + "/fakes/" + fake, bin + "/" + fake);
        for (const auto& file : fs::directory_iterator(binDir() + "/Language"))
            fs::copy_file(file.path(), bin + "/Language/" + file.path().filename().string());
        if (withConsole)
            fs::copy_file(binDir() + "/DUD", bin + "/DUD");
        setenv("DUD_FAKE_LOG", log.c_str(), 1);
    }

    static inline int s_made = 0;

    // The programs started from this folder end with it, those that have not noted their start
    // yet too: one left running would put its window into the shared record and take the next
    // test's messages. Their windows leave the record with them (killed, they cannot clear it
    // themselves): a stale one would pass for the next test's companion before that one is up.
    ~ProgramFolder() {
        for (const pid_t pid : dud::platform::namespaceProcesses()) {
            std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
            std::string program;
            std::getline(cmdline, program, '\0');
            if (program.rfind(bin + "/", 0) == 0 && ::kill(pid, SIGKILL) == 0)
                dud::platform::waitForExit(pid, 60000);
        }
        if (nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(false)) {
            sys->hWndDecoder = 0;
            sys->hWndStreaming = 0;
            sys->hWndPlayer = 0;
        }
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // The decoder's and the streaming service's windows are in the system record and answer.
    static bool servicesListening() {
        const nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
        return sys && dud::platform::isWindowAlive(sys->hWndDecoder) &&
               dud::platform::isWindowAlive(sys->hWndStreaming);
    }

    // The log lines that start with `prefix`, in order.
    std::vector<std::string> lines(const std::string& prefix = {}) const {
        std::vector<std::string> out;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        }
        return out;
    }
    bool waitForLines(const std::string& prefix, size_t count, int timeoutMs = dud::test::kHangMs) const {
        return waitFor([&] { return lines(prefix).size() >= count; }, timeoutMs);
    }
    // The start lines in the order the programs were started: the fakes write them as they come
    // up, in any order, but the pids of programs started one after the other increase.
    std::vector<std::string> startsInOrder() const {
        std::vector<std::string> starts = lines("start ");
        auto pidOf = [](const std::string& line) { return std::stol(line.substr(line.find(' ', 6) + 1)); };
        std::sort(starts.begin(), starts.end(), [&](const auto& a, const auto& b) { return pidOf(a) < pidOf(b); });
        return starts;
    }
    // "start <name> <pid> cwd=<folder> args=<a|b>" as the fakes write it, without the pid.
    static std::string startOf(const std::string& line) {
        const size_t pidEnd = line.find(' ', line.find(' ', 6) + 1);
        return line.substr(0, line.find(' ', 6)) + line.substr(pidEnd);
    }
};

} // namespace dud::test
