#pragma once
// The kinds of path that name no regular file (a folder, a link to one, a FIFO nobody writes,
// /dev/zero, a unix socket) and the check that a reader of a named path refuses each: it gives
// up without waiting, without reading for ever and without crashing, and a line it writes or the
// text it gives names the path. Every try runs in a child forked for it, so a reader that waits,
// reads without end or crashes fails its case and the suite goes on.

#include <testsupport/TestEnvironment.h>
#include <testsupport/UnixSocket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dud::test {

struct PathReader {
    const char* name;
    // Tries `path`: the text the reader gave ("" when it gives none), or nothing when it took the
    // path as a file it read or wrote.
    std::function<std::optional<std::string>(const std::string& path)> read;
    // The path its line or text must name, when the reader reaches `path` through a name of its
    // own (a link it made); unset: `path` itself.
    std::function<std::string(const std::string& path)> named = {};
};

namespace internal {

// A wait longer than this is a reader waiting for ever; growth beyond this much memory is one
// reading without end.
inline constexpr auto kNotAFileHang = std::chrono::seconds(30);
inline constexpr long kNotAFileGrowthBytes = 512L << 20;

inline long residentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// What became of one try; "" when the reader refused the path and named it.
inline std::string tryInChild(const PathReader& reader, const std::string& path, const std::string& said) {
    const long before = residentBytes(::getpid());
    const pid_t child = ::fork();
    if (child < 0)
        return "cannot fork";
    if (child == 0) {
        const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || ::dup2(out, STDERR_FILENO) < 0)
            ::_exit(4);
        // The child never goes back into the test: an exception the reader lets out ends it too.
        try {
            const std::optional<std::string> text = reader.read(path);
            if (!text)
                ::_exit(3);
            const std::string line = "\n" + *text + "\n";
            ::_exit(::write(STDERR_FILENO, line.data(), line.size()) < 0 ? 4 : 0);
        } catch (...) {
            ::_exit(5);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + kNotAFileHang;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return "lost its child";
        const bool hangs = std::chrono::steady_clock::now() > deadline;
        const bool grows = residentBytes(child) - before > kNotAFileGrowthBytes;
        if (hangs || grows) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return hangs ? "waited" : "read without end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFSIGNALED(status))
        return "crashed with signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) == 3)
        return "took it as a file";
    if (WEXITSTATUS(status) == 5)
        return "let an exception out";
    if (WEXITSTATUS(status) != 0)
        return "ended with " + std::to_string(WEXITSTATUS(status));
    std::ifstream in(said, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find(reader.named ? reader.named(path) : path) == std::string::npos ? "said nothing naming it" : "";
}

} // namespace internal

// Makes each kind of path in `folder` (an empty folder of the case's; the socket in the case's
// runtime folder) and tries every reader on each, a failure naming reader, kind and what became
// of it.
inline void checkRefusesWhatIsNoFile(const std::string& folder, const std::vector<PathReader>& readers) {
    namespace fs = std::filesystem;
    fs::create_directories(folder + "/folder");
    fs::create_directory_symlink("folder", folder + "/link-to-folder");
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
    // A socket bound to a name, held for the whole check; nobody connects to it. It lies in the
    // runtime folder: below a long TMPDIR its path would not fit a socket's.
    std::string socketFolder = runtimeFolder() + "/not-a-file.XXXXXX";
    ASSERT_NE(::mkdtemp(socketFolder.data()), nullptr) << socketFolder;
    const std::string socketPath = socketFolder + "/socket";
    const UnixSocket socket(socketPath, true);
    ASSERT_TRUE(socket.bound()) << socket.problem();

    const struct {
        const char* kind;
        std::string path;
    } kinds[] = {
        {"a folder", folder + "/folder"},
        {"a link to a folder", folder + "/link-to-folder"},
        {"a FIFO nobody writes", folder + "/fifo"},
        {"/dev/zero", "/dev/zero"},
        {"a unix socket", socketPath},
    };
    int tries = 0;
    for (const PathReader& reader : readers) {
        for (const auto& k : kinds) {
            const std::string said = folder + "/said-" + std::to_string(tries++);
            const std::string outcome = internal::tryInChild(reader, k.path, said);
            EXPECT_EQ(outcome, "") << reader.name << " on " << k.kind << " (" << k.path << ")";
        }
    }
    EXPECT_EQ(tries, int(readers.size() * std::size(kinds)));
    // Nothing a writer made in place of what was there.
    EXPECT_TRUE(fs::is_fifo(folder + "/fifo"));
    EXPECT_TRUE(fs::is_socket(socketPath));
    EXPECT_TRUE(fs::is_empty(folder + "/folder"));
}

} // namespace dud::test
