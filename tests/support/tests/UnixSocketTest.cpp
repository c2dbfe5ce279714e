// A unix socket a test binds: a path that fits is bound at that very path; one too long for a
// socket path is refused by name and nothing is bound, neither at its cut form nor anywhere else.

#include <testsupport/TestEnvironment.h>
#include <testsupport/UnixSocket.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/un.h>

namespace fs = std::filesystem;

TEST(UnixSocket, APathTooLongForASocketIsRefusedByNameNeverCutShort) {
    constexpr size_t kHolds = sizeof(sockaddr_un::sun_path) - 1;   // the ending NUL takes one
    const std::string folder = dud::test::runtimeFolder() + "/";
    ASSERT_LT(folder.size() + 8, kHolds) << folder;
    const struct {
        size_t length;
        bool bound;
    } cases[] = {{folder.size() + 1, true}, {kHolds, true}, {kHolds + 1, false}, {kHolds + 2, false}, {300, false}};
    for (const auto& c : cases) {
        const std::string path = folder + std::string(c.length - folder.size(), 'p');
        const std::string cut = path.substr(0, kHolds);
        {
            const dud::test::UnixSocket socket(path, true);
            EXPECT_EQ(socket.bound(), c.bound) << c.length << ": " << socket.problem();
            if (c.bound) {
                EXPECT_EQ(socket.problem(), "") << c.length;
                EXPECT_TRUE(fs::is_socket(path)) << path;
            } else {
                EXPECT_NE(socket.problem().find("'" + path + "'"), std::string::npos) << socket.problem();
                EXPECT_LT(socket.fd(), 0) << c.length;
                EXPECT_FALSE(fs::exists(cut)) << "bound at the cut path " << cut;
            }
        }
        fs::remove(path.size() <= kHolds ? path : cut);
    }
    std::string problem;
    EXPECT_FALSE(dud::test::unixSocketAddress("", problem)) << "an empty path binds an abstract socket";
    EXPECT_NE(problem.find("0 bytes"), std::string::npos) << problem;
}
