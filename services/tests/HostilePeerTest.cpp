// The services against hostile peers on the same machine, with the real programs: a writer that
// rewrites or truncates the encoded ring under the decoder, a missing runtime folder, and the end
// of the services by SIGTERM.

#include <consoleshared/CPreDef.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>

#include <platform/Names.h>
#include <platform/SharedMemory.h>
#include <platform/Tick.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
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
        EXPECT_EQ(service.waitExit(dud::test::kHangMs), 1) << program;
    }
}

namespace {

// What the namespace of this test holds in the runtime folder and /dev/shm, apart from the blocks
// the test itself keeps open.
std::vector<std::string> leftovers(const std::vector<std::string>& ownBlocks) {
    // The runtime folder and /dev/shm are shared with test programs running alongside: only the
    // names in this test's namespace count.
    std::vector<std::string> found;
    const std::string tag = dud::platform::namespaceTag() + ".";
    for (const auto& e : std::filesystem::directory_iterator(dud::platform::runtimeDir())) {
        const std::string name = e.path().filename().string();
        if (name.rfind(tag, 0) == 0)
            found.push_back(name);
    }
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("dud." + tag, 0) == 0)
            found.push_back(name);
    }
    std::vector<std::string> out;
    for (const std::string& name : found) {
        bool own = false;
        for (const std::string& block : ownBlocks)
            own |= name.find(dud::platform::scopedName(block)) != std::string::npos;
        if (!own)
            out.push_back(name);
    }
    return out;
}

} // namespace

// SIGTERM is a request to end: both services end in order with exit code 0 and take their
// rings, pictures, records, lock files and sockets with them.
TEST(CleanEnd, SigtermEndsTheServicesInOrderAndReleasesEverything) {
    writeSystemXml("<N000 Type=\"1\" IP=\"127.0.0.1\" UID=\"u\" PWD=\"\" RtspPort=\"1\" HttpPort=\"1\" "
                   "StreamType=\"1\" CamCount=\"2\"/>");
    // What an earlier test's killed service left behind is not this test's business.
    const std::vector<std::string> before = leftovers({});
    CShmRunTick demand;
    ASSERT_TRUE(demand.m_F_n_Init(true));
    ChildProcess rivenholt, gallimont;
    ASSERT_TRUE(rivenholt.start(dud::test::binDir() + "/Rivenholt", {}));
    ASSERT_TRUE(gallimont.start(dud::test::binDir() + "/Gallimont", {}));
    ASSERT_TRUE(waitFor([&] {
        demand.m_F_b_StampDemand(0, 0, 0);
        demand.m_F_b_StampDemand(0, 1, 1);
        return dud::platform::SharedMemory::exists("DUD_VENC_0000000") &&
               dud::platform::SharedMemory::exists("DUD_VENC_0000011") &&
               dud::platform::SharedMemory::exists("DUD_VDEC_0000000");
    }, 60000)) << "the services made their blocks (a bound that only catches a hang)";
    rivenholt.kill(SIGTERM);
    gallimont.kill(SIGTERM);
    EXPECT_EQ(rivenholt.waitExit(dud::test::kHangMs), 0);
    EXPECT_EQ(gallimont.waitExit(dud::test::kHangMs), 0);
    const std::string runTick = "DUD_RunTick";
    std::vector<std::string> left;
    for (const std::string& name : leftovers({runTick}))
        if (std::find(before.begin(), before.end(), name) == before.end())
            left.push_back(name);
    EXPECT_EQ(left, std::vector<std::string>{}) << "blocks, lock files or sockets left";
}

// Another process of the user cuts the encoded ring short under the decoder: the decoder ends
// like on any other fatal fault (exit code 255, so the watchdog starts it again), not by SIGBUS.
TEST(CleanEnd, ARingTruncatedUnderTheDecoderIsAFatalFaultNotASigbus) {
    writeSystemXml("<N000 Type=\"1\" CamCount=\"1\"/>");
    auto ring = std::make_unique<CShmEncVideo_DUD>(0, 0, 0, true);
    ring->m_S_ResetBuf();
    ring->m_S_SetCodecName("JPEG");
    ring->m_S_SetConnectStat(nsDUD::emVal_Stat_Streaming);
    // The address sanitizer would catch the fault itself and abort; the service's own route is
    // what is tested.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ChildProcess gallimont;
    ASSERT_TRUE(gallimont.start(dud::test::binDir() + "/Gallimont", {},
                                {"ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":handle_sigbus=0"}));
    CShmRunTick demand;
    ASSERT_TRUE(demand.m_F_n_Init(true));
    CShmDecVideo_DUD picture(0, 0, 0, false);
    const std::vector<uint8_t> jpeg(3000, 0xAB);
    uint64_t t = 1000;
    ASSERT_TRUE(waitFor([&] {
        demand.m_F_b_StampDemand(0, 0, 0);
        ring->m_F_n_AddFrame(t += 40, jpeg.data(), static_cast<int>(jpeg.size()), CShmEncVideo::emVal_Frame_I);
        if (!picture.m_F_p_GetReadData())
            picture.m_S_Init(0, 0, 0, false);
        return picture.m_F_p_GetReadData() && picture.m_F_n_GetFrameTime() != 0;
    }, 20000)) << "the decoder took frames from the ring";
    const std::string shm = "/dev/shm" + dud::platform::SharedMemory::systemName("DUD_VENC_0000000");
    const int fd = ::open(shm.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << shm;
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    ::close(fd);
    // Our own mapping is cut short too, so one more entry is published through the header page
    // alone: its bytes lie past the cut, and the decoder (caught up or not) must read them.
    auto* base = reinterpret_cast<uint8_t*>(ring->m_F_p_GetData());
    const int newest = ring->m_F_n_GetNewestGop();
    ASSERT_GE(newest, 0);
    auto* gop = reinterpret_cast<CShmEncVideo::st_GopInfo*>(base + CShmEncVideo::vs_nHeaderSize) + newest;
    const uint32_t count = __atomic_load_n(&gop->nCount, __ATOMIC_RELAXED);
    ASSERT_LT(count, static_cast<uint32_t>(CShmEncVideo::vs_nMaxGop));
    gop->nOffset[count] = gop->nGopSize;
    gop->byType[count] = CShmEncVideo::emVal_Frame_P;
    gop->nGopSize += 20 + static_cast<uint32_t>(jpeg.size());
    __atomic_store_n(&gop->nCount, count + 1, __ATOMIC_RELEASE);
    __atomic_store_n(reinterpret_cast<uint64_t*>(base + offsetof(CShmEncVideo::st_VideoInfo, nLastFrameTime)),
                     t + 40, __ATOMIC_RELEASE);
    // A generous bound, only to catch a hang: a busy machine can take many seconds to get there.
    int code = -1;
    for (int i = 0; i < 1200 && code == -1; ++i) {
        demand.m_F_b_StampDemand(0, 0, 0);
        code = gallimont.waitExit(50);
    }
    EXPECT_EQ(code, 255) << "128 + " << SIGBUS << " would be the signal";
}
