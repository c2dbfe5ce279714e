#include "Recordings.h"

#include <oskavel/MyFunc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace dud::demorecorder {

namespace {

constexpr const char* kStamp = "demo-recordings.txt";
// The console player's default window ends an hour and a minute ago: recordings that ended up to
// 45 minutes ago still reach into it (the demo's start line and the README say so).
constexpr uint64_t kFreshMs = 45 * 60 * 1000;
// Recordings of an earlier way of making them are made again: 1 gives the sound its camera's
// record type (before, it had none, so a search by type left it out).
constexpr int kRevision = 1;

// "<end ms> <cameras> <revision>" of the recordings there (no revision: 0), or false.
bool readStamp(const fs::path& root, uint64_t& endMs, size_t& cameras, int& revision) {
    std::ifstream in(root / kStamp);
    if (!(in >> endMs >> cameras))
        return false;
    if (!(in >> revision))
        revision = 0;
    return true;
}

} // namespace

std::string recordingRoot(const std::string& folder) {
    return (fs::path(folder) / "disk0").string();
}

bool ensureRecordings(const std::string& folder, const RecordingPlan& plan) {
    const fs::path root(recordingRoot(folder));
    // The standalone player takes the folder with this file for a device folder and its folders
    // for recording roots; without it, it would look further up.
    if (!fs::exists(fs::path(folder) / "backup.ini")) {
        std::error_code made;
        fs::create_directories(folder, made);
        std::ofstream(fs::path(folder) / "backup.ini") << "[Device]\nName=Demo recorder\n";
    }
    const uint64_t now = MyLib::g_F_n_GetCurTm() / 1000 * 1000;
    uint64_t endMs = 0;
    size_t cameras = 0;
    int revision = 0;
    std::error_code ec;
    const bool ours = readStamp(root, endMs, cameras, revision);
    if (ours && cameras == plan.names.size() && revision == kRevision && endMs + kFreshMs > now) {
        std::printf("recordings kept (%s)\n", root.c_str());
        return true;
    }
    if (!ours && fs::exists(root, ec) && !fs::is_empty(root, ec)) {
        std::fprintf(stderr, "DudDemoRecorder: %s holds files that are not its recordings\n", root.c_str());
        return false;
    }
    fs::remove_all(root, ec);
    fs::create_directories(root, ec);
    // Ours from the start (and stale until done): recordings cut short are made again next time.
    std::ofstream(root / kStamp) << 0 << ' ' << plan.names.size() << ' ' << kRevision << '\n';
    const uint64_t start = now - uint64_t(plan.seconds) * 1000;
    std::printf("making %zu cameras' recordings of the last %d minutes in %s\n", plan.names.size(), plan.seconds / 60,
                root.c_str());
    std::fflush(stdout);
    try {
        test::RecFixture fixture({root.string()});
        for (size_t c = 0; c < plan.names.size(); ++c) {
            const std::vector<test::EncodedFrame>& loop = (*plan.loops)[c];
            test::VideoPlan video;
            video.channel = int(c);
            video.startMs = start;
            video.seconds = plan.seconds;
            video.fps = plan.fps;
            video.gopFrames = plan.fps;
            video.camName = plan.names[c];
            video.width = plan.width;
            video.height = plan.height;
            fixture.writeFrames(video, loop);
            if (c < plan.sound.size() && plan.sound[c]) {
                test::AudioPlan audio;
                audio.channel = int(c);
                audio.startMs = start;
                audio.seconds = plan.seconds;
                fixture.writeAudio(audio);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "DudDemoRecorder: the recordings failed: %s\n", e.what());
        return false;
    }
    std::ofstream(root / kStamp) << now << ' ' << plan.names.size() << ' ' << kRevision << '\n';
    return true;
}

} // namespace dud::demorecorder
