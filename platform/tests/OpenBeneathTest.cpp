#include <platform/OpenBeneath.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using dud::platform::openBeneath;

namespace {

// A folder to open below, "top", beside a folder it must not lead into, "out".
class OpenBeneath : public ::testing::Test {
protected:
    void SetUp() override {
        base = fs::canonical(dud::test::tempDir()).string() + "/beneath";
        top = base + "/top";
        fs::create_directories(top + "/sub");
        fs::create_directories(base + "/out");
        fs::create_directories(base + "/top-twin");
        write(top + "/file", "inside");
        write(top + "/sub/file", "inside-sub");
        write(base + "/out/file", "outside");
        write(base + "/top-twin/file", "outside");
        folder = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
    }
    void TearDown() override { ::close(folder); }

    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    void link(const std::string& target, const std::string& name) { fs::create_symlink(target, top + "/" + name); }

    // What `name` opens to: the file's text, "<folder>", or "errno <n>".
    std::string contentOf(const std::string& name, int flags = O_RDONLY) {
        const int fd = openBeneath(folder, top, name, flags);
        if (fd < 0)
            return "errno " + std::to_string(errno);
        struct stat st {};
        ::fstat(fd, &st);
        std::string text;
        char buffer[256];
        for (ssize_t n; S_ISREG(st.st_mode) && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        ::close(fd);
        return S_ISDIR(st.st_mode) ? "<folder>" : text;
    }

    std::string base, top;
    int folder = -1;
};

TEST_F(OpenBeneath, FollowsNamesAndLinksOnlyWhileTheyStayBelowTheFolder) {
    link("sub/file", "rel-in");
    link("../file", "sub/up-in");
    link("../out/file", "rel-out");
    link("../../out/file", "sub/up-out");
    link(top + "/sub/file", "abs-in");
    link(top + "/sub", "abs-in-folder");
    link(top, "abs-top");
    link(base + "/out/file", "abs-out");
    link(base + "/top-twin/file", "abs-twin");
    link("/etc/passwd", "abs-system");
    link("../out", "folder-out");
    link("sub", "folder-in");
    link("loop", "loop");
    const std::string missing = "errno " + std::to_string(ENOENT), out = "errno " + std::to_string(EXDEV);
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"file", "inside"},
        {"sub/file", "inside-sub"},
        {"sub//./file", "inside-sub"},
        {"sub/../file", "inside"},
        {"", "<folder>"},
        {"sub", "<folder>"},
        {"rel-in", "inside-sub"},
        {"sub/up-in", "inside"},
        {"abs-in", "inside-sub"},
        {"abs-in-folder/file", "inside-sub"},
        {"abs-top/file", "inside"},
        {"folder-in/file", "inside-sub"},
        {"folder-in/../file", "inside"},
        {"missing", missing},
        {"../out/file", out},
        {"sub/../../out/file", out},
        {"rel-out", out},
        {"sub/up-out", out},
        {"abs-out", out},
        {"abs-twin", out},
        {"abs-system", out},
        {"folder-out/file", out},
        {"loop", "errno " + std::to_string(ELOOP)},
        {"file/x", "errno " + std::to_string(ENOTDIR)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contentOf(c.name), c.expected) << c.name;
}

TEST_F(OpenBeneath, NeverOpensOutsideWhileAFolderIsSwappedForALinkOut) {
    // "swap" and "spare" trade places all the time: one a folder below, the other a link out.
    fs::create_directories(top + "/swap");
    write(top + "/swap/file", "inside");
    link("../out", "spare");
    std::atomic<bool> stop {false};
    std::atomic<int> swaps {0};
    std::thread swapper([&] {
        while (!stop) {
            if (::renameat2(AT_FDCWD, (top + "/swap").c_str(), AT_FDCWD, (top + "/spare").c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    int inside = 0, outside = 0;
    for (int i = 0; i < 20000 && (inside < 200 || swaps < 200); ++i) {
        const std::string text = contentOf("swap/file");
        inside += text == "inside";
        outside += text == "outside";
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0) << "the folder was never met";
    EXPECT_GT(swaps, 0);
}

} // namespace
