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
constexpr uint64_t kFreshMs = 30 * 60 * 1000;

// "<end ms> <cameras>" of the recordings there, or false.
bool readStamp(const fs::path& root, uint64_t& endMs, size_t& cameras) {
    std::ifstream in(root / kStamp);
    return static_cast<bool>(in >> endMs >> cameras);
}

} // namespace

bool ensureRecordings(const std::string& rootName, const RecordingPlan& plan) {
    const fs::path root(rootName);
    const uint64_t now = MyLib::g_F_n_GetCurTm() / 1000 * 1000;
    uint64_t endMs = 0;
    size_t cameras = 0;
    std::error_code ec;
    const bool ours = readStamp(root, endMs, cameras);
    if (ours && cameras == plan.names.size() && endMs + kFreshMs > now) {
        std::printf("recordings kept (%s)\n", root.c_str());
        return true;
    }
    if (!ours && fs::exists(root, ec) && !fs::is_empty(root, ec)) {
        std::fprintf(stderr, "DudDemoRecorder: %s holds files that are not its recordings\n", root.c_str());
        return false;
    }
    fs::remove_all(root, ec);
    fs::create_directories(root, ec);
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
    std::ofstream(root / kStamp) << now << ' ' << plan.names.size() << '\n';
    return true;
}

} // namespace dud::demorecorder
