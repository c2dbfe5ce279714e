// Linked into every console test: every case's LAN search is aimed at a loopback UDP port this
// process holds and never reads (written into the case's own configuration as it starts), so no
// test can broadcast by accident and no other test's responder can be given that port. Each test also starts with the console's
// process-wide texts as a new process has them, whatever language an earlier test's frame loaded.

#include "ConsoleTexts.h"

#include <console/CCMSApp.h>
#include <platform/SettingsStore.h>
#include <testsupport/CaseRunner.h>
#include <testsupport/LoopbackListener.h>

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
        m_fd = boundLoopback(SOCK_DGRAM, s_port);
        ASSERT_GE(m_fd, 0);
    }
    // Each case has a configuration of its own.
    static void aimAtHeldPort()
    {
        ASSERT_NE(s_port, 0) << "no loopback port held for the LAN search";
        dud::platform::SettingsStore store(CCMSApp::vs_sSettingsStore);
        ASSERT_TRUE(store.setValue("LanSearch", "Address", "127.0.0.1"));
        ASSERT_TRUE(store.setValue("LanSearch", "Port", s_port));
    }
    void TearDown() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    static inline int s_port = 0;
};

// A main frame loads the English file into a process-wide document (the chosen language goes with
// the environment, let go at each case's end); a test expecting the built-in texts must not see it.
class FreshTexts : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { dud::console::ConsoleTexts::setEnglish(""); }
};

[[maybe_unused]] ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new LanSearchGuard);
[[maybe_unused]] const bool aimed = dud::test::atEachCaseStart(LanSearchGuard::aimAtHeldPort);

[[maybe_unused]] const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshTexts);
    return true;
}();

} // namespace
} // namespace dud::test
