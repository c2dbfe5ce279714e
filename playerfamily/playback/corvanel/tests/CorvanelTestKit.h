#pragma once
// What the engine's tests share: a synthetic recording source (tables built from lists of GOP
// times, frames every 200 ms, loads counted), a notifier that records every message, and a rig
// that binds an engine to a process-private environment and its play records.

#include <corvanel/CPlayBack.h>
#include <corvanel/PlaybackPorts.h>

#include <recfixture/RecFixture.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dud::test {

constexpr uint64_t kT0 = 1'406'678'400'000 + 36'000'000;   // 2014-07-30 10:00:00 UTC

// GOP bytes: frames at `times`, each `payload` bytes (the first frame a key frame, kind 1).
std::vector<uint8_t> gopBytes(const std::vector<uint64_t>& times, uint32_t payload = 8, uint8_t kind = 1);
// A text GOP: one frame holding `text` (terminated unless told otherwise).
std::vector<uint8_t> textGop(uint64_t time, const std::string& text, bool terminate = true);

// One stream of a synthetic source: GOPs (their bytes) in time order, one profile.
struct SyntheticStream {
    uint32_t fourCC = 0;
    std::vector<uint64_t> times;
    std::vector<std::vector<uint8_t>> gops;
    // Profile row of each GOP (none: row 0) and, for sound, the channel count of each row.
    std::vector<uint16_t> profileOf;
    std::vector<uint8_t> channels;
    // Adds GOPs of `frames` frames 200 ms apart starting every `spanMs` from `start`.
    void addRun(uint64_t start, int count, int spanMs, int frames);
};

struct SyntheticRecording {
    SyntheticStream video, audio, text;
    std::string camName = "Cam";
    uint64_t nameMarker = 0;
    int width = 320, height = 240;
    bool empty = false;   // the search finds nothing
};

// Loads per stream, shared with the test after the engine owns the source.
struct LoadLog {
    std::mutex lock; // guards loads
    std::map<int, std::vector<uint32_t>> loads;
    // While set, video GOPs after the first wait before they load (a slow disk).
    std::atomic<bool> hold {false};
    std::vector<uint32_t> of(int stream);
};

// Serves the recording of the search's channel (none for another channel).
std::unique_ptr<corvanel::RecordingSource> makeSyntheticSource(std::map<int, SyntheticRecording> recordings,
                                                              std::shared_ptr<LoadLog> log = nullptr);

struct Message {
    int wParam;
    intptr_t lParam;
    bool sent;
};

class RecordingNotifier : public corvanel::Notifier {
public:
    void post(int wParam, intptr_t lParam) override;
    void send(int wParam, intptr_t lParam) override;
    std::vector<Message> messages();

private:
    std::mutex m_lock; // guards m_messages
    std::vector<Message> m_messages;
};

// An engine over a process-private environment; recordings per channel.
class EngineRig {
public:
    EngineRig();
    ~EngineRig();

    // Synthetic recordings by channel (the factory picks by the search's channel).
    std::map<int, SyntheticRecording> recordings;
    std::shared_ptr<LoadLog> log = std::make_shared<LoadLog>();
    std::shared_ptr<corvanel::ManualClock> clock = std::make_shared<corvanel::ManualClock>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    // The recording tree of the test (empty until it writes) and its environment.
    std::vector<std::string> roots;
    std::unique_ptr<RecFixture> fixture;
    MyLib::CEnvObj& env;
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    MyLib::CPlayBack engine;

    // Slots showing the channels, over the play records; with `files` the engine reads the
    // recording tree under roots instead of the synthetic recordings.
    void setUp(const std::vector<int>& channels, uint64_t start, uint64_t end, bool files = false,
               const std::atomic<bool>* keepGoing = nullptr);
    MyLib::PB_INFO_S& info(int slot) { return *env.m_F_p_GetPBShmCamInfo(slot, true); }
    MyLib::VIDEO_D_S& video(int slot) { return *env.m_F_p_GetPBVideoDec(slot, true); }
    MyLib::TEXT_S& text(int slot) { return *env.m_F_p_GetPBShmCamText(slot, true); }
    MyLib::SYS_INFO_S& system() { return *env.m_F_p_GetShmSystem(); }
    double playSpeed() { return sarnoth::playSpeed(system()); }
    // The fields the engine's threads write, read as a view reads them.
    uint64_t shownTime(int slot) { return sarnoth::pictureTime(video(slot)); }
    uint8_t noVideo(int slot) { return sarnoth::noVideo(info(slot)) ? 1 : 0; }
    uint8_t frameType(int slot) { return sarnoth::frameType(info(slot)); }
    uint64_t textTime(int slot) { return sarnoth::textTime(text(slot)); }
    void control(MyLib::CPlayBack::PLAYBACK_CONTROL code, double speed = 0);
    // Play or reverse, then, when the clock holds for a short buffer, waits for the slots' loaders
    // and lets the clock go on from the same play time.
    void start(MyLib::CPlayBack::PLAYBACK_CONTROL code, double speed);
    // Moves the manual clock once the play clock waits on it (at once when no clock runs). A hold
    // for a short buffer is released first, once the slots' loaders caught up, so the time moved
    // is played (a hold goes on from the same play time).
    void advance(uint32_t ms);
    // Advances the clock by `stepMs` at most `steps` times until `done()` holds, giving the engine
    // kStepSettleMs after each step to act on it; whether `done()` holds at the end.
    [[nodiscard]] bool advanceUntil(uint32_t stepMs, int steps, const std::function<bool()>& done);
    static constexpr int kStepSettleMs = 50;

private:
    bool buffersReady();
    void releaseHolds();

    std::string m_mask = "11111";
};

} // namespace dud::test
