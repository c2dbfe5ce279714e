// The services against hostile peers on the same machine, with the real programs: a writer that
// rewrites the encoded ring under the decoder, and the end of a service by SIGTERM.

#include <consoleshared/CPreDef.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>

#include <platform/Tick.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using dud::platform::monotonicMs;
using dud::test::ChildProcess;
using dud::test::residentKb;
using dud::test::waitFor;

namespace {

void writeSystemXml(const char* recorder) {
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/DUD_Data";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/system.xml") << "<root><NVR>" << recorder << "</NVR></root>";
}


} // namespace

// The writer changes the length in an entry's header between a small true value and one far
// past the frame, as fast as it can, while the decoder reads the ring. A reader that checks one
// read of the length and decodes with another reads far outside the frame and dies.
TEST(HostileRingWriter, FlippedEntryLengthsNeitherKillNorSwellTheDecoder) {
    writeSystemXml("<N000 Type=\"1\" CamCount=\"1\"/>");
    CShmEncVideo_DUD ring(0, 0, 0, true);
    ASSERT_NE(ring.m_F_p_GetData(), nullptr);
    ring.m_S_ResetBuf();
    ring.m_S_SetCodecName("H264");
    const uint8_t sps[] = {0x67, 0x42, 0xC0, 0x1E, 0xD9, 0x00, 0xA0, 0x47, 0xFE, 0xC8};
    const uint8_t pps[] = {0x68, 0xCE, 0x3C, 0x80};
    ASSERT_TRUE(ring.m_F_n_AddFrame(1, sps, sizeof sps, CShmEncVideo::emVal_Frame_SPS));
    ASSERT_TRUE(ring.m_F_n_AddFrame(1, pps, sizeof pps, CShmEncVideo::emVal_Frame_PPS));
    ring.m_S_SetConnectStat(nsDUD::emVal_Stat_Streaming);

    ChildProcess gallimont;
    ASSERT_TRUE(gallimont.start(dud::test::binDir() + "/Gallimont", {}));
    CShmRunTick demand;
    ASSERT_TRUE(demand.m_F_n_Init(true));
    CShmDecVideo_DUD picture(0, 0, 0, false);

    std::vector<uint8_t> frame(4000, 0x5A);
    const uint8_t start[] = {0, 0, 0, 1, 0x65};
    std::memcpy(frame.data(), start, sizeof start);
    auto* base = reinterpret_cast<uint8_t*>(ring.m_F_p_GetData());
    auto* index = reinterpret_cast<CShmEncVideo::st_GopInfo*>(base + CShmEncVideo::vs_nHeaderSize);
    uint8_t* data = base + CShmEncVideo::vs_nHeaderSize + CShmEncVideo::vs_nGopInfoSize * ring.m_F_n_GetGopNum();
    const uint64_t lengths[2] = {frame.size(), 0x30000000};   // the second lies far past the mapping

    uint64_t t = 1000;
    long firstKb = 0;
    uint64_t firstPictureTime = 0;
    const int64_t until = monotonicMs() + 6000;
    for (int round = 0; monotonicMs() < until && gallimont.waitExit(0) == -1; ++round) {
        demand.m_F_b_StampDemand(0, 0, 0);
        frame[4] = round % 25 == 0 ? 0x65 : 0x41;
        ring.m_F_n_AddFrame(t += 40, frame.data(), static_cast<int>(frame.size()),
                            round % 25 == 0 ? CShmEncVideo::emVal_Frame_I : CShmEncVideo::emVal_Frame_P);
        const int slot = ring.m_F_n_GetNewestGop();
        const uint32_t count = index[slot].nCount;
        for (int flip = 0; flip < 20000; ++flip) {
            const uint32_t entry = index[slot].nOffset[static_cast<uint32_t>(flip) % count];
            std::memcpy(data + static_cast<size_t>(slot) * ring.m_F_n_GetMaxGopSize() + entry, &lengths[flip & 1],
                        sizeof(uint64_t));
        }
        // The true lengths again, so the next round's frames are whole when they are read.
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* header = data + static_cast<size_t>(slot) * ring.m_F_n_GetMaxGopSize() + index[slot].nOffset[i];
            const uint64_t body = index[slot].byType[i] == CShmEncVideo::emVal_Frame_SPS   ? sizeof sps
                                  : index[slot].byType[i] == CShmEncVideo::emVal_Frame_PPS ? sizeof pps
                                                                                            : frame.size();
            std::memcpy(header, &body, sizeof body);
        }
        if (!picture.m_F_p_GetReadData())
            picture.m_S_Init(0, 0, 0, false);
        if (firstPictureTime == 0 && picture.m_F_p_GetReadData() && picture.m_F_n_GetFrameTime() != 0) {
            firstPictureTime = picture.m_F_n_GetFrameTime();
            firstKb = residentKb(gallimont.pid());
        }
    }
    ASSERT_EQ(gallimont.waitExit(0), -1) << "the decoder service died under the hostile writer";
    ASSERT_NE(firstPictureTime, 0u) << "the decoder never took a frame";
    EXPECT_GT(picture.m_F_n_GetFrameTime(), firstPictureTime) << "it went on decoding";
    const long lastKb = residentKb(gallimont.pid());
    EXPECT_LT(lastKb - firstKb, 200 * 1024) << "resident " << firstKb << " kB, then " << lastKb << " kB";
}

// Without a usable runtime folder a service cannot tell whether it already runs: it says why and
// ends with a failure, never quietly as if another instance ran.
TEST(RuntimeFolder, AServiceWithoutOneSaysSoAndFails) {
    const std::string root = dud::test::tempDir() + "/norun";
    std::filesystem::create_directories(root + "/home");
    std::ofstream(root + "/file") << "not a folder";
    struct stat st {};
    const std::string runUser = "/run/user/" + std::to_string(getuid());
    if (::stat(runUser.c_str(), &st) == 0 && st.st_uid == getuid())
        GTEST_SKIP() << runUser << " exists: there is always a runtime folder here";
    for (const char* program : {"Gallimont", "Rivenholt", "Ostrebel"}) {
        ChildProcess service;
        ASSERT_TRUE(service.start(dud::test::binDir() + "/" + program, {},
                                  {"XDG_RUNTIME_DIR=", "XDG_STATE_HOME=", "HOME=" + root + "/home",
                                   "TMPDIR=" + root + "/file"}));
        EXPECT_EQ(service.waitExit(20000), 1) << program;
    }
}
