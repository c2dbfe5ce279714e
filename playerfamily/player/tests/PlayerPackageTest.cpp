// "Copy Player": a backup that carries the player package built beside the programs plays by
// itself. The copied player is started from the backup folder with no library path set; it must
// load nothing from the build tree and play the backed-up recording.

#include "BuildPaths.h"
#include "CPBBackup.h"

#include <oskavel/IniFile.h>
#include <recfixture/RecFixture.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace dud::test {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kStart = 1'577'934'245'000;   // 2020-01-02 03:04:05 UTC

// The files a process has mapped, one path per mapping line.
std::vector<std::string> mappedFiles(pid_t pid) {
    std::vector<std::string> out;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos)
            out.push_back(line.substr(slash));
    }
    return out;
}

TEST(PlayerPackage, ABackupWithThePlayerPlaysFromItsOwnFolderWithoutTheBuildTree) {
    const std::string package = std::string(DUD_BIN_DIR) + "/pbcopy";
    ASSERT_TRUE(fs::is_regular_file(package + "/Player")) << "the build makes the package";
    // Short whatever TMPDIR is: the copy's flattened paths hold the source's path once more and
    // must stay within a record's name.
    const std::string base = dud::test::runtimeFolder() + "/package-test";
    const std::string dest = base + "/medium";
    fs::create_directories(dest);

    std::vector<std::string> roots {base + "/rec"};
    RecFixture fixture(roots);
    VideoPlan plan;
    plan.startMs = kStart;
    plan.seconds = 20;
    fixture.writeVideo(plan);
    std::strcpy(fixture.system().HostName, "Desk");
    fixture.system().DeviceId = 7;

    MyLib::CPBBackup job;
    job.m_S_SetPackageFolder(package);
    ASSERT_TRUE(job.m_F_b_Prepare(dest.c_str(), kStart - 1000, kStart + 30000, "11111", std::string(64, '1').c_str(),
                                  &fixture.system(), &roots, nullptr, nullptr));
    std::atomic<bool> keepGoing {true};
    ASSERT_TRUE(job.m_F_b_Run(&keepGoing)) << job.m_F_s_GetReport();
    ASSERT_TRUE(job.m_F_b_CopyPlayer("lang_eng.dll")) << job.m_F_s_GetReport();
    EXPECT_EQ(job.m_F_s_GetReport(), "");
    ASSERT_TRUE(fs::is_regular_file(dest + "/Player"));
    EXPECT_TRUE(fs::is_regular_file(dest + "/Lang_Eng.dll"));
    EXPECT_TRUE(fs::is_regular_file(dest + "/skin_pb/skin.ini"));
    EXPECT_EQ(oskavel::IniFile(dest + "/Lang.ini").value("Player", "Device"), "Desk_7");

    // Started from the backup folder, as from the medium, with nothing pointing at the build.
    unsetenv("LD_LIBRARY_PATH");
    char before[PATH_MAX] = {};
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir((dest + "/Desk_7").c_str()), 0);
    MyLib::CEnvObj watch;
    ASSERT_EQ(watch.m_F_n_Init(), 1);
    ChildProcess player;
    const bool started = player.start(dest + "/Player",
                                      {"UTC=1&SYear=2020&SMon=1&SDay=2&SHour=3&SMin=4&SSec=5&EYear=2020&EMon=1"
                                       "&EDay=2&EHour=3&EMin=4&ESec=25&Cam=0"},
                                      {"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(::chdir(before), 0);
    ASSERT_TRUE(started);

    // It plays: slot 0's picture time moves into the recording.
    uint64_t shown = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            if (MyLib::VIDEO_D_S* video = watch.m_F_p_GetPBVideoDec(0, false))
                shown = dud::sarnoth::pictureTime(*video);
            return shown >= kStart;
        },
        60000, 50))
        << "no picture from the copied player";
    EXPECT_LE(shown, kStart + 25000);

    const std::string build = fs::canonical(fs::path(DUD_BIN_DIR) / "..").string() + "/";
    const std::vector<std::string> mapped = mappedFiles(player.pid());
    ASSERT_FALSE(mapped.empty());
    int ours = 0;
    for (const std::string& file : mapped) {
        EXPECT_NE(file.rfind(build, 0), 0u) << "loaded from the build tree: " << file;
        if (file.rfind(fs::canonical(dest).string() + "/", 0) == 0 && file.find(".so") != std::string::npos)
            ++ours;
    }
    EXPECT_GT(ours, 3) << "our libraries come from the medium";
    player.kill(SIGTERM);
    player.waitExit(dud::test::kHangMs);
}

} // namespace
} // namespace dud::test
