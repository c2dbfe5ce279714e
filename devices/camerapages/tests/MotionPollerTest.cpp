// The live motion poller against the fake recorder's pushed motion-data stream, and the fake's
// motion windows driven by the command paths.
#include "camerapages/MotionDataPoller.h"
#include "camerapages/MotionProtocol.h"
#include "MotionTestSupport.h"
#include "tests/NvrTestSupport.h"

#include <common/CMemManage.h>
#include <fakenvr/FakeNvr.h>
#include <testsupport/WaitFor.h>

#include <platform/Tick.h>

#include <gtest/gtest.h>

#include <ostream>

#include <random>
#include <unistd.h>

using namespace dud::devices;
using dud::test::FakeNvr;
using dud::test::waitFor;

namespace {

using dud::test::kHangMs;

class MotionPoller : public ::testing::Test {
protected:
    void SetUp() override { flags->reset(8); }
    void startFake(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--motion", dud::test::motionFixturePath(), "--user", dud::test::kNvrUser,
                                 "--password", dud::test::kNvrPassword});
        ASSERT_TRUE(fake.start(args));
    }
    bool startPoller(int32_t camera = 0) {
        return poller.start(dud::test::fakeNvrInit(fake.port()), camera, flags);
    }
    // Pushes a report for window 0 and waits until the poller has applied it: every part pushed
    // before it has been read by then.
    void settle() {
        fake.pushMotionPart(0, "group=0&motion=" + std::to_string(++marker % 2) + "\r\n");
        ASSERT_TRUE(waitFor([&] { return flags->isSet(0) == (marker % 2 == 1); }, kHangMs));
    }
    size_t streamRequests() const {
        size_t n = 0;
        for (const std::string& raw : fake.requests())
            n += raw.rfind("GET /cgi-bin/motiondata.cgi?camera=", 0) == 0;
        return n;
    }

    FakeNvr fake;
    std::shared_ptr<MotionTriggers> flags = std::make_shared<MotionTriggers>();
    MotionDataPoller poller;
    int marker = 0;
};

TEST_F(MotionPoller, PushedPartsSetAndClearTheFlagsTheyName) {
    startFake();
    ASSERT_TRUE(startPoller(2));
    EXPECT_TRUE(poller.running());
    fake.pushMotionPart(2, "group=2&motion=1\r\n");
    ASSERT_TRUE(waitFor([&] { return flags->isSet(2); }, kHangMs));
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(dud::test::requestLine(fake.requests()[0]), "GET /cgi-bin/motiondata.cgi?camera=2 HTTP/1.1");

    fake.pushMotionPart(2, "group=1&motion=1\r\ngroup=3&motion=0\r\n");
    ASSERT_TRUE(waitFor([&] { return flags->isSet(1); }, kHangMs));
    EXPECT_TRUE(flags->isSet(2)) << "a part that does not name a window leaves its flag";
    // A value of 2, a group beyond the table and a group without motion change nothing else and
    // do not stop the poller.
    fake.pushMotionPart(2, "group=7&motion=1\r\ngroup=8&motion=1\r\n");
    fake.pushMotionPart(2, "group=1&motion=2\r\n");
    fake.pushMotionPart(2, "group=2\r\n");
    fake.pushMotionPart(2, "group=5&motion=1\r\n");
    ASSERT_TRUE(waitFor([&] { return flags->isSet(5); }, kHangMs));
    EXPECT_TRUE(flags->isSet(7));
    EXPECT_FALSE(flags->isSet(8));
    EXPECT_FALSE(flags->isSet(1));
    EXPECT_TRUE(flags->isSet(2));
    EXPECT_EQ(streamRequests(), 1u) << "one stream carried every part";
}

TEST_F(MotionPoller, StopWhileTheStreamHangsIsPromptAndReleasesTheConnection) {
    startFake();
    ASSERT_TRUE(startPoller());
    ASSERT_TRUE(fake.waitForRequests(1));
    const int64_t readBegan = dud::platform::monotonicMs();
    // Nothing is pushed: the stream sends nothing and the read waits.
    usleep(200 * 1000);
    EXPECT_FALSE(flags->isSet(0));
    poller.stop();
    EXPECT_LT(dud::platform::monotonicMs() - readBegan, kMotionStreamIdleMs)
        << "the stop waited for the read's idle time-out";
    EXPECT_FALSE(poller.running());
    // Stopped for good: a part pushed now stays with the fake.
    fake.pushMotionPart(0, "group=0&motion=1\r\n");
    usleep(200 * 1000);
    EXPECT_FALSE(flags->isSet(0));
    EXPECT_EQ(streamRequests(), 1u);
    // And it starts again on the same object.
    ASSERT_TRUE(startPoller());
    fake.pushMotionPart(0, "group=1&motion=1\r\n");
    ASSERT_TRUE(waitFor([&] { return flags->isSet(1); }, kHangMs));
}

TEST_F(MotionPoller, ADroppedStreamIsOpenedAgainAndReadOn) {
    startFake();
    ASSERT_TRUE(startPoller());
    settle();
    fake.dropMotionStream(0);
    fake.pushMotionPart(0, "group=4&motion=1\r\n");
    ASSERT_TRUE(waitFor([&] { return flags->isSet(4); }, kHangMs));
    EXPECT_EQ(streamRequests(), 2u);
    EXPECT_EQ(fake.connections(), 2);
}

TEST_F(MotionPoller, APartTooLongForTheBufferEndsTheStreamAndTheNextOneIsRead) {
    startFake();
    ASSERT_TRUE(startPoller());
    settle();
    // With its part headers the part no longer fits 1023 bytes.
    fake.pushMotionPart(0, "group=3&motion=1\r\n" + std::string(1000, ' '));
    // A part pushed before the new stream opens could still go out on the closed one.
    ASSERT_TRUE(waitFor([&] { return streamRequests() == 2; }, kHangMs));
    fake.pushMotionPart(0, "group=6&motion=1\r\n");
    ASSERT_TRUE(waitFor([&] { return flags->isSet(6); }, kHangMs));
    EXPECT_FALSE(flags->isSet(3));
    EXPECT_EQ(streamRequests(), 2u);
}

struct FaultCase {
    const char* what;
    std::vector<std::string> args;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class MotionPollerFault : public MotionPoller, public ::testing::WithParamInterface<FaultCase> {};

// Without the pause the poller would ask hundreds of times in this while.
TEST_P(MotionPollerFault, AStreamErrorPausesBeforeTheNextAttempt) {
    startFake(GetParam().args);
    ASSERT_TRUE(startPoller());
    ASSERT_TRUE(waitFor([&] { return poller.reads() >= 1; }, kHangMs));
    usleep(MotionDataPoller::kRetryMs * 600);
    EXPECT_LE(poller.reads(), 2u);
    EXPECT_LE(streamRequests(), 2u);
    // A stop during the pause ends it.
    poller.stop();
    EXPECT_FALSE(poller.running());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MotionPollerFault,
    ::testing::Values(FaultCase{"not found", {"--path-status", "cgi-bin/motiondata.cgi*", "404 Not Found"}},
                      FaultCase{"refused login", {"--fault", "wrong-password"}},
                      FaultCase{"no boundary", {"--path-status", "cgi-bin/motiondata.cgi*", "200 Plain"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return "Case" + std::to_string(info.index); });

// Port 0: every connection is refused.
TEST_F(MotionPoller, NoRecorderPausesToo) {
    ASSERT_TRUE(poller.start(dud::test::fakeNvrInit(0), 0, flags));
    ASSERT_TRUE(waitFor([&] { return poller.reads() >= 1; }, kHangMs));
    usleep(MotionDataPoller::kRetryMs * 600);
    EXPECT_LE(poller.reads(), 2u);
    EXPECT_FALSE(poller.start(dud::test::fakeNvrInit(0), 0, nullptr));
    EXPECT_FALSE(poller.running());
}

// The GUI thread rebuilds the table while parts arrive; run under the sanitizers.
TEST_F(MotionPoller, RefreshesRaceWithParts) {
    startFake();
    ASSERT_TRUE(startPoller());
    std::mt19937 random(36);
    for (int i = 0; i < 200; ++i) {
        std::string part;
        for (int r = 0; r < 8; ++r)
            part += "group=" + std::to_string(random() % 70) + "&motion=" + std::to_string(random() % 2) + "\r\n";
        fake.pushMotionPart(0, part);
        flags->reset(int32_t(random() % 65));
        for (int32_t n = flags->count(); n < kMaxMotionWindows; ++n)
            ASSERT_FALSE(flags->isSet(n));
    }
    flags->reset(8);
    settle();
    EXPECT_TRUE(poller.running());
}

// ---- the fake's motion windows through the command paths ---------------------------------------

TEST(FakeMotionWindows, ListAddRemoveAndUpdateChangeTheCamerasWindows) {
    FakeNvr fake;
    ASSERT_TRUE(fake.start({"--motion", dud::test::motionFixturePath()}));
    const stDef_NvrInit record = dud::test::fakeNvrInit(fake.port());
    auto list = [&](int32_t camera) {
        CXmlObj reply;
        EXPECT_TRUE(CWndNvrBase::s_F_b_GetDocument(record, motionListPath(camera), &reply, 5000));
        return MotionWindowList::read(reply, camera);
    };
    auto send = [&](const std::string& path) {
        CMemManage reply;
        ASSERT_GE(CWndNvrBase::s_F_n_GetData(record, path, &reply, 5000), 0) << path;
    };
    MotionWindowList cam0 = list(0);
    ASSERT_EQ(cam0.motionDataCount, 2);
    EXPECT_EQ(cam0.windows[0].name, "Gate");

    // Add takes the smallest free Index; remove goes by Index.
    send(motionAddPath(0));
    cam0 = list(0);
    ASSERT_EQ(cam0.motionDataCount, 3);
    EXPECT_EQ(cam0.windows[2].index, 0);
    send(motionRemovePath(4, 0));
    cam0 = list(0);
    ASSERT_EQ(cam0.motionDataCount, 2);
    EXPECT_EQ(cam0.windows[0].index, 9);

    // An update's values arrive decoded; a name with separators stays one name.
    send(motionUpdatePath({9, 1, 2, 30, 40, "x&Motion.M0.Left=7 y", "50%", "3", "include"}, 0));
    cam0 = list(0);
    EXPECT_EQ(cam0.windows[0].name, "x&Motion.M0.Left=7 y");
    EXPECT_EQ(cam0.windows[0].sensitivity, "50%");
    EXPECT_EQ(cam0.windows[0].right, 30);
    EXPECT_EQ(cam0.windows[1].left, 0) << "another window was moved";
    EXPECT_EQ(list(2).windows.at(0).name, "Door") << "camera 2 is untouched";
}

} // namespace
