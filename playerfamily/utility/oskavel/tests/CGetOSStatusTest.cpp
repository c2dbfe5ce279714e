/*
 * Checks a processor load worked out from two samples of the time counters, first on a statistics
 * file written here and then on the kernel's own. The fixture points a setting at a temporary
 * file, and a test rewrites that file between two calls on one object, so the difference between
 * the samples is known exactly. An unusable file shows as -1.
 */
#include <oskavel/CGetOSStatus.h>

#include <platform/SettingsStore.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace MyLib;

namespace {

// A statistics file with four processors; `idle` and `busy` jiffies in the "cpu" line.
void writeStat(const std::string& path, long long busy, long long idle) {
    std::ofstream out(path, std::ios::trunc);
    // user nice system idle iowait irq softirq steal guest guest_nice
    out << "cpu  " << busy << " 0 0 " << idle << " 0 0 0 0 0 0\n";
    for (int i = 0; i < 4; ++i)
        out << "cpu" << i << " 1 0 0 1 0 0 0 0 0 0\n";
    out << "intr 12345\nctxt 99\n";
}

class CGetOSStatusTest : public testing::Test {
protected:
    void SetUp() override {
        path = dud::test::tempDir() + "/stat";
        dud::platform::SettingsStore store(QStringLiteral("PlayerUtilities"));
        ASSERT_TRUE(store.setValue(QStringLiteral("OSStatus"), QStringLiteral("StatFile"), QString::fromStdString(path)));
    }
    // Later tests of this process read the kernel's own file.
    void TearDown() override {
        dud::platform::SettingsStore(QStringLiteral("PlayerUtilities")).remove(QStringLiteral("OSStatus"), QStringLiteral("StatFile"));
    }
    std::string path;
};

} // namespace

TEST_F(CGetOSStatusTest, FirstCallIsZeroThenTheLoadOverTheInterval) {
    // The two steps add up to 512 in each case, so the load is busyStep / 512 in percent, rounded
    // to the nearest: 64 gives 12.5 and so 13, while 1 gives about 0.2 and so 0.
    struct Case {
        long long busyStep, idleStep;
        int load;
    };
    // Four processors: 512 jiffies of all of them are 128 of the clock (exact in binary).
    for (const Case& c : {Case {0, 512, 0}, Case {512, 0, 100}, Case {128, 384, 25}, Case {256, 256, 50},
                          Case {1, 511, 0}, Case {64, 448, 13}}) {
        writeStat(path, 1000, 5000);
        // The object remembers its last sample, so each case needs a new one; its first call has
        // nothing to compare with and gives 0.
        CGetOSStatus status;
        EXPECT_EQ(status.m_F_n_GetCpuUsage(), 0);
        writeStat(path, 1000 + c.busyStep, 5000 + c.idleStep);
        EXPECT_EQ(status.m_F_n_GetCpuUsage(), c.load) << c.busyStep << "/" << c.idleStep;
    }
}

TEST_F(CGetOSStatusTest, EqualSamplesGiveZeroAndAnUnreadableFileMinusOne) {
    writeStat(path, 1000, 5000);
    CGetOSStatus status;
    EXPECT_EQ(status.m_F_n_GetCpuUsage(), 0);
    EXPECT_EQ(status.m_F_n_GetCpuUsage(), 0) << "no time passed";
    // The file can still be opened but has no "cpu" line. Removing it afterwards covers the other
    // way to get no sample.
    std::ofstream(path, std::ios::trunc) << "intr 1\n";
    EXPECT_EQ(status.m_F_n_GetCpuUsage(), -1);
    std::remove(path.c_str());
    EXPECT_EQ(status.m_F_n_GetCpuUsage(), -1);
}

TEST(CGetOSStatusReal, TheKernelFileGivesAPercentage) {
    CGetOSStatus status;
    EXPECT_EQ(status.m_F_n_GetCpuUsage(), 0);
    // The calls follow each other at once, perhaps within one tick of the counters, so only the
    // range can be checked.
    const int load = status.m_F_n_GetCpuUsage();
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
}

TEST(CGetOSStatusReal, LargeIntegerSplitsIntoSignedHighAndUnsignedLow) {
    // The high half counts 4294967296 each: 1 * 4294967296 + 4294967295 = 8589934591. For -1 the
    // high half is -1 and the low half 4294967295, which add up to -1.
    EXPECT_EQ(CGetOSStatus::m_F_d_Li2Double(0x00000001FFFFFFFFll), 8589934591.0);
    EXPECT_EQ(CGetOSStatus::m_F_d_Li2Double(-1), -4294967296.0 + 4294967295.0);
}
