// Linked into every console test: before any test of the process runs, the LAN search is aimed
// at a loopback UDP port this process holds and never reads, so no test can broadcast by accident
// and no other test's responder can be given that port.

#include <console/CCMSApp.h>
#include <platform/SettingsStore.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dud::test {
namespace {

class LanSearchGuard : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ASSERT_GE(m_fd, 0);
        ASSERT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        dud::platform::SettingsStore store(CCMSApp::vs_sSettingsStore);
        ASSERT_TRUE(store.setValue("LanSearch", "Address", "127.0.0.1"));
        ASSERT_TRUE(store.setValue("LanSearch", "Port", int(ntohs(addr.sin_port))));
    }
    void TearDown() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

[[maybe_unused]] ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new LanSearchGuard);

} // namespace
} // namespace dud::test
