// The embedded recorder's recording backup, run by hand:
//   RecordBackupBench [minutes]
// An hour (or the given minutes) of 4 cameras, one GOP a second, copied from a test recorder in
// the embedded mode (a process of its own) over loopback, against `cp -r` of the same recording
// tree on this disk: wall time and the ratio.

#include "BenchSupport.h"

#include <devices/CWndNvrBase.h>
#include <devices/RecordBackup.h>

#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kT0 = 1406678400000 + 36'000'000;   // 2014-07-30 10:00 UTC
constexpr int kCameras = 4;

uint64_t bytesBelow(const std::string& folder) {
    uint64_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file())
            n += e.file_size();
    return n;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    dud::bench::usePrivateNamespace();
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const std::string work = fs::temp_directory_path().string() + "/dud-backup-bench." + std::to_string(getpid());
    const std::string root = work + "/rec";
    fs::create_directories(work + "/target");
    {
        dud::test::RecFixture fixture({root});
        for (int channel = 0; channel < kCameras; ++channel) {
            dud::test::VideoPlan plan;
            plan.channel = channel;
            plan.startMs = kT0;
            plan.seconds = minutes * 60;
            plan.fps = 5;
            plan.gopFrames = 5;
            plan.width = 320;
            plan.height = 240;
            fixture.writeVideo(plan);
        }
    }
    // The embedded recorder keeps versioned indexes.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".img")
            dud::test::RecFixture::toVersionedIndex(e.path().string());
    const uint64_t bytes = bytesBelow(root);

    dud::test::RpbRecorder recorder;
    dud::test::RpbRecorderOptions options;
    options.roots = {root};
    options.embedded = true;
    if (!recorder.start(options)) {
        std::fprintf(stderr, "RecordBackupBench: the test recorder did not start\n");
        return 1;
    }
    std::string types = "11111", channels(64, '0');
    for (int c = 0; c < kCameras; ++c)
        channels[static_cast<size_t>(c)] = '1';
    std::vector<std::string> map;
    dud::devices::BackupProgress progress;
    std::atomic<bool> keep {true};
    stDef_RecordBackupInfo info;
    info.sTargetFolder = work + "/target";
    info.sBackupName = "B";
    info.nStartTm = kT0;
    info.nEndTm = kT0 + static_cast<uint64_t>(minutes) * 60'000;
    info.pRecordType = types.c_str();
    info.pChannel = channels.c_str();
    info.sAddress = "127.0.0.1";
    info.nPort = recorder.port();
    info.pChannelMap = &map;
    info.pProgress = &progress;
    info.pKeepRunning = &keep;
    CWndNvrBase* nvr = CWndNvrBase::s_F_p_CreateNvrObject(1, nullptr, nullptr);
    const double t0 = dud::bench::monotonicSeconds();
    const int done = nvr->m_F_n_RecordBackup(info);
    const double ours = dud::bench::monotonicSeconds() - t0;
    CWndNvrBase::s_S_ReleaseNvrObject(&nvr);

    dud::bench::Spawned cp;
    const double t1 = dud::bench::monotonicSeconds();
    cp.start("/bin/cp", {"-r", root, work + "/cp"});
    cp.reap();
    const double theirs = dud::bench::monotonicSeconds() - t1;
    std::printf("Embedded-form backup of %d min of %d cameras (%.1f MB recorded, %.1f MB backed up, %s)\n"
                "  backup %.2f s, cp -r %.2f s: %.1fx\n",
                minutes, kCameras, bytes / 1e6, bytesBelow(work + "/target/B") / 1e6, done ? "done" : "FAILED", ours,
                theirs, theirs > 0 ? ours / theirs : 0.0);
    fs::remove_all(work);
    return 0;
}
