/*
 * Reads whole files and opens descriptors on real files, links, FIFOs and devices, and checks the
 * outcome, the errno value and the text that describes it. The tests share one scratch folder, so
 * names left from an earlier run are removed or rewritten before use. Reads that might block on a
 * FIFO go through a helper that runs them on another thread and can free them.
 */
#include <platform/RegularFile.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dud::platform::readRegularFile;
using dud::platform::WholeFile;
using Outcome = dud::platform::WholeFile::Outcome;

namespace {

// An existing folder is no error here, so every test can call this first.
std::string folder() {
    const std::string f = dud::test::tempDir() + "/regular";
    fs::create_directories(f);
    return f;
}

// More than a pipe or a socket takes at once.
constexpr size_t kWholeBytes = 8 << 20;

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller goes on.
void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads `path` on another thread. Should the read wait on a FIFO, a writer is opened and closed
// after a long while to free it, so the test ends either way; `finished` says whether it ended
// by itself.
WholeFile readWithoutHanging(const std::string& path, const std::string& fifo, bool& finished) {
    // The future waits for its thread in get() and, coming from std::async, in its destructor too.
    // A read stuck for good would therefore hang the test whatever the time limit says, which is
    // why it has to be freed below.
    auto read = std::async(std::launch::async, [path] { return readRegularFile(path); });
    finished = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!finished) {
        // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody reads it, instead
        // of hanging this thread as well. If a reader is waiting in its open, this open releases
        // it, and the close then gives it the end of the file.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    return read.get();
}

} // namespace

TEST(RegularFile, ReadsAFileWholeAndThroughALink) {
    const std::string dir = folder();
    std::string big(200 * 1024 + 7, '\0');   // more than one read's worth
    // i * 7 alone repeats every 256 bytes, so blocks of 4096 would all look alike and a swapped or
    // repeated block would go unseen. i / 251 breaks that: byte 0 is 0, while byte 4096 is 16.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 251);
    // The empty file must count as read, not as a failure, and the small one holds a NUL that must
    // not cut it short.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"empty", ""}, {"small", std::string("a\0b", 3)}, {"big", big}};
    for (const auto& c : cases) {
        write(dir + "/" + c.name, c.bytes);
        fs::remove(dir + "/link-" + c.name);
        // The target is relative and so is looked up in the link's own folder.
        fs::create_symlink(c.name, dir + "/link-" + c.name);
        for (const std::string& path : {dir + "/" + c.name, dir + "/link-" + c.name}) {
            const WholeFile file = readRegularFile(path);
            ASSERT_EQ(file.outcome, Outcome::Read) << path;
            EXPECT_EQ(file.error, 0) << path;
            EXPECT_EQ(file.bytes, c.bytes) << path;
            EXPECT_EQ(describe(file), "") << path;
        }
    }
}

TEST(RegularFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
    const std::string dir = folder();
    const std::string fifo = dir + "/fifo";
    ::unlink(fifo.c_str());
    // The FIFO has no writer, so an ordinary blocking open for reading would wait here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir + "/sub");
    fs::remove(dir + "/link-fifo");
    fs::create_symlink("fifo", dir + "/link-fifo");
    fs::remove(dir + "/link-sub");
    fs::create_symlink("sub", dir + "/link-sub");
    // The two devices fail in different ways if read: /dev/null would pass for an empty file and
    // /dev/zero would never end.
    for (const std::string& path : {dir + "/sub", dir + "/link-sub", fifo, dir + "/link-fifo", std::string("/dev/null"),
                                    std::string("/dev/zero")}) {
        bool finished = false;
        const WholeFile file = readWithoutHanging(path, fifo, finished);
        EXPECT_TRUE(finished) << path << ": the read waited";
        EXPECT_EQ(file.outcome, Outcome::NotRegular) << path;
        EXPECT_EQ(file.bytes, "") << path;
        EXPECT_EQ(describe(file), "not a regular file") << path;
    }
}

TEST(RegularFile, AMissingOrForbiddenFileSaysWhy) {
    const std::string dir = folder();
    const WholeFile missing = readRegularFile(dir + "/missing");
    EXPECT_EQ(missing.outcome, Outcome::Unopenable);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(describe(missing), "No such file or directory");
    // An empty path is reported like any file that can't be opened.
    EXPECT_EQ(readRegularFile("").outcome, Outcome::Unopenable);
    fs::remove(dir + "/dangling");
    fs::create_symlink("missing", dir + "/dangling");
    // The link itself exists; the error is that of its missing target.
    EXPECT_EQ(readRegularFile(dir + "/dangling").error, ENOENT);

    write(dir + "/locked", "secret");
    // Mode 0 takes the read permission even from the owner. It is given back at the end so that a
    // later run can write the file again.
    ASSERT_EQ(::chmod((dir + "/locked").c_str(), 0), 0);
    const WholeFile locked = readRegularFile(dir + "/locked");
    if (::geteuid() != 0) {   // root reads it all the same
        EXPECT_EQ(locked.outcome, Outcome::Unopenable);
        EXPECT_EQ(locked.error, EACCES);
    }
    ::chmod((dir + "/locked").c_str(), 0600);
}

TEST(RegularFile, OpensARegularFileForWhatTheCallerNeedsAsAnOrdinaryDescriptor) {
    using dud::platform::OpenedFile;
    using dud::platform::OpenFor;
    const std::string dir = folder();
    const struct {
        OpenFor access;
        bool existing;            // the file is there before
        OpenedFile::Outcome outcome;
        int error;
        int accessMode;           // of the open descriptor
    } cases[] = {
        {OpenFor::Read, true, OpenedFile::Outcome::Opened, 0, O_RDONLY},
        {OpenFor::ReadWrite, true, OpenedFile::Outcome::Opened, 0, O_RDWR},
        {OpenFor::ReadWriteCreate, true, OpenedFile::Outcome::Opened, 0, O_RDWR},
        {OpenFor::ReadWriteCreate, false, OpenedFile::Outcome::Opened, 0, O_RDWR},
        {OpenFor::Read, false, OpenedFile::Outcome::Unopenable, ENOENT, 0},
        {OpenFor::ReadWrite, false, OpenedFile::Outcome::Unopenable, ENOENT, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case has its own file, so one created by an earlier case can't make a "missing" one
        // exist.
        const std::string path = dir + "/open-" + std::to_string(n++);
        fs::remove(path);
        if (c.existing)
            write(path, "kept");
        const std::string name = path + (c.existing ? " (there)" : " (missing)");
        OpenedFile file = dud::platform::openRegularFile(path, c.access);
        ASSERT_EQ(file.outcome(), c.outcome) << name;
        EXPECT_EQ(file.error(), c.error) << name;
        if (c.outcome != OpenedFile::Outcome::Opened) {
            // A failed open must leave neither a descriptor nor a newly created file behind.
            EXPECT_LT(file.fd(), 0) << name;
            EXPECT_FALSE(fs::exists(path)) << name;
            continue;
        }
        EXPECT_EQ(describe(file), "") << name;
        const int flags = ::fcntl(file.fd(), F_GETFL);
        // F_GETFL returns the status flags as well, O_NONBLOCK among them, so the access mode is
        // masked out first.
        EXPECT_EQ(flags & O_ACCMODE, c.accessMode) << name;
        // Close-on-exec keeps programs started later from inheriting the descriptor.
        EXPECT_NE(::fcntl(file.fd(), F_GETFD) & FD_CLOEXEC, 0) << name;
        char bytes[8] = {};
        // Reading the 4 bytes of "kept" also shows that ReadWriteCreate does not empty a file that
        // is there; a file it has just made gives 0.
        EXPECT_EQ(::read(file.fd(), bytes, sizeof bytes), c.existing ? 4 : 0) << name;
        // The open's O_NONBLOCK stays on the descriptor: a regular file still takes and gives
        // all it is asked for in one call, as an ordinary descriptor does.
        if (c.accessMode == O_RDWR) {
            // 8 MiB in a single call. The offset is given explicitly because the read above may
            // have moved the descriptor's own.
            const std::string big(kWholeBytes, 'w');
            EXPECT_EQ(::pwrite(file.fd(), big.data(), big.size(), 0), ssize_t(big.size())) << name;
            std::string back(big.size(), '\0');
            EXPECT_EQ(::pread(file.fd(), back.data(), back.size(), 0), ssize_t(back.size())) << name;
            EXPECT_EQ(back, big) << name;
        }
        EXPECT_TRUE(fs::is_regular_file(path)) << name;
        // Handed over, the descriptor is the caller's to close.
        const int fd = file.release();
        EXPECT_LT(file.fd(), 0) << name;
        // Closing succeeds only if release() left the descriptor open.
        EXPECT_EQ(::close(fd), 0) << name;
    }
}
