/*
 * Builds recordings in memory in the byte layout the engine reads, hands them to an engine as its
 * recording source, and moves that engine's play clock by hand. When the index is loaded, the GOP
 * times and sizes become profile and index tables; GOPs are then copied out by number. A test
 * fills in the rig's recordings, calls setUp, which copies them, starts play with a control, and
 * then advances the clock. Loads and notifications may arrive from engine threads while the test
 * reads them, so both lists are guarded by a lock and returned as copies.
 */
#include "CorvanelTestKit.h"

#include <drumlet/RecordFormats.h>

#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

namespace dud::test {

using namespace dud::drumlet;

// Lays frames end to end, each a 20-byte header followed by its payload. With the default payload
// of 8 a frame takes 28 bytes, so ten frames make a GOP of 280 bytes.
std::vector<uint8_t> gopBytes(const std::vector<uint64_t>& times, uint32_t payload, uint8_t kind) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < times.size(); ++i) {
        const size_t at = out.size();
        // The fill value marks the payload with the frame's index, but it also lands in the
        // header, so all 20 header bytes have to be written below: 4 for the size, 4 zero, 8 for
        // the time, 1 for the kind and 3 zero.
        out.resize(at + 20 + payload, static_cast<uint8_t>(i));
        putU32(&out[at], payload);
        putU32(&out[at + 4], 0);
        putU64(&out[at + 8], times[i]);
        out[at + 16] = static_cast<uint8_t>(kind | (i == 0 ? kKeyFrameBit : 0));
        out[at + 17] = out[at + 18] = out[at + 19] = 0;
    }
    return out;
}

std::vector<uint8_t> textGop(uint64_t time, const std::string& text, bool terminate) {
    // The size in the frame header counts the terminator, so "abc" gives a payload of 4 bytes when
    // terminated and 3 when not.
    std::vector<uint8_t> out = gopBytes({time}, static_cast<uint32_t>(text.size() + (terminate ? 1 : 0)));
    std::memcpy(&out[20], text.data(), text.size());
    if (terminate)
        out.back() = 0;
    return out;
}

// Appends to what the stream holds, so two runs with a gap between them make a recording with a
// hole. Runs must be added in time order, because the first and last entries of the times become
// the bounds in the profile table. Five GOPs every 2000 ms with ten frames start at 0 to 8 s, and
// the last frame is at 9.8 s.
void SyntheticStream::addRun(uint64_t start, int count, int spanMs, int frames) {
    for (int g = 0; g < count; ++g) {
        const uint64_t at = start + static_cast<uint64_t>(g) * spanMs;
        std::vector<uint64_t> frameTimes;
        for (int f = 0; f < frames; ++f)
            frameTimes.push_back(at + static_cast<uint64_t>(f) * 200);
        times.push_back(at);
        gops.push_back(gopBytes(frameTimes));
    }
}

// Returns a copy taken under the lock, so the test can examine it while loads go on. A stream that
// was not loaded yet gives an empty list.
std::vector<uint32_t> LoadLog::of(int stream) {
    std::lock_guard guard(lock);
    return loads[stream];
}

namespace {

class SyntheticSource : public corvanel::RecordingSource {
public:
    SyntheticSource(std::map<int, SyntheticRecording> recordings, std::shared_ptr<LoadLog> log)
        : m_recordings(std::move(recordings)), m_log(std::move(log)) {}

    // Picks the recording by the search's channel and builds a profile table and an index table
    // for each of the three streams. An unknown channel is treated like a recording marked empty:
    // its tables exist but have no rows.
    void loadIndex(const MyDef::st_PB_SearchInfo& search) override {
        const auto found = m_recordings.find(search.nChannel);
        if (found != m_recordings.end())
            m_recording = found->second;
        else
            m_recording.empty = true;
        const SyntheticStream* streams[3] = {&m_recording.video, &m_recording.audio, &m_recording.text};
        const size_t rows[3] = {kVideoRecordSize, kAudioRecordSize, kTextRecordSize};
        for (int s = 0; s < 3; ++s) {
            const SyntheticStream& stream = *streams[s];
            const bool has = !m_recording.empty && !stream.times.empty();
            // There are as many profile rows as the highest row number used plus one, and at least
            // one: GOPs using rows 0 and 2 give three rows, so that every row number in the index
            // exists.
            uint16_t profiles = 1;
            for (const uint16_t p : stream.profileOf)
                profiles = std::max<uint16_t>(profiles, p + 1);
            std::vector<std::vector<uint8_t>> profileRows;
            for (uint16_t p = 0; p < profiles; ++p) {
            std::vector<uint8_t> row(rows[s], 0);
            putU64(row.data(), has ? stream.times.front() : 0);
            // This is the start time of the last GOP, not the time of its last frame.
            putU64(row.data() + 8, has ? stream.times.back() : 0);
            putU32(row.data() + 16, stream.fourCC);
            if (s == 0) {
                putU64(row.data() + 25, m_recording.nameMarker);
                // At most 65 bytes are copied, up to offset 367. The zeroed byte at 368 stays
                // untouched before the width, so even a name that fills the field is followed by a
                // zero.
                std::strncpy(reinterpret_cast<char*>(row.data() + 303), m_recording.camName.c_str(), 65);
                putU16(row.data() + 369, static_cast<uint16_t>(m_recording.width));
                putU16(row.data() + 371, static_cast<uint16_t>(m_recording.height));
            } else if (s == 1) {
                row[303] = p < stream.channels.size() ? stream.channels[p] : 1;
                row[304] = stream.fourCC == fourCC("G726") ? 4 : 8;
                putU16(row.data() + 305, 8);
            }
            profileRows.push_back(std::move(row));
            }
            // These pointers refer to the row buffers, so the rows must be complete before they
            // are collected and must live until the table is made.
            std::vector<const uint8_t*> rowPointers;
            for (const auto& r : profileRows)
                rowPointers.push_back(r.data());
            m_profile[s] = has ? makeTable(rows[s], rowPointers) : makeTable(rows[s], {});
            std::vector<std::vector<uint8_t>> entries;
            // Testing has in the loop condition leaves the index without entries for an empty
            // recording. The stream must hold as many GOPs as times, since both are read by the
            // same number.
            for (size_t g = 0; has && g < stream.times.size(); ++g) {
                std::vector<uint8_t> e(18, 0);
                putU64(e.data(), stream.times[g]);
                putU32(e.data() + 8, 0);
                putU16(e.data() + 12, g < stream.profileOf.size() ? stream.profileOf[g] : 0);
                putU32(e.data() + 14, static_cast<uint32_t>(stream.gops[g].size()));
                entries.push_back(std::move(e));
            }
            std::vector<const uint8_t*> pointers;
            for (const auto& e : entries)
                pointers.push_back(e.data());
            m_index[s] = makeTable(18, pointers);
        }
        m_built = true;
    }
    // Streams are numbered from 1 and the arrays from 0. Until the index has been loaded, and for
    // a number outside 1 to 3, the answer is null.
    const uint8_t* profileTable(int stream) const override {
        return m_built && stream >= 1 && stream <= 3 ? m_profile[stream - 1].data() : nullptr;
    }
    const uint8_t* indexTable(int stream) const override {
        return m_built && stream >= 1 && stream <= 3 ? m_index[stream - 1].data() : nullptr;
    }
    int loadGop(int stream, uint32_t gop, char* buffer, int size) override {
        const SyntheticStream* s = stream == 1 ? &m_recording.video : stream == 2 ? &m_recording.audio : &m_recording.text;
        // The first video GOP gets through even while hold is set, so a slot has something to show
        // while its read-ahead stalls. The wait does not take the log's lock, so the test can
        // still read the log, and the load is logged after the wait. A loading thread stays here
        // until the test clears hold.
        while (m_log && m_log->hold && stream == 1 && gop > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The request is logged before its number and the buffer size are checked, so failed loads
        // count too.
        if (m_log) {
            std::lock_guard guard(m_log->lock);
            m_log->loads[stream].push_back(gop);
        }
        if (gop >= s->gops.size())
            return drumlet::kGopOutOfRange;
        const auto& bytes = s->gops[gop];
        if (bytes.size() > static_cast<size_t>(size))
            return drumlet::kGopNoRoom;
        std::memcpy(buffer, bytes.data(), bytes.size());
        return drumlet::kGopLoaded;
    }

private:
    std::map<int, SyntheticRecording> m_recordings;
    SyntheticRecording m_recording;
    std::shared_ptr<LoadLog> m_log;
    std::vector<uint8_t> m_profile[3], m_index[3];
    bool m_built = false;
};

} // namespace

std::unique_ptr<corvanel::RecordingSource> makeSyntheticSource(std::map<int, SyntheticRecording> recordings,
                                                              std::shared_ptr<LoadLog> log) {
    return std::make_unique<SyntheticSource>(std::move(recordings), std::move(log));
}

void RecordingNotifier::post(int wParam, intptr_t lParam) {
    std::lock_guard guard(m_lock);
    m_messages.push_back({wParam, lParam, false});
}

void RecordingNotifier::send(int wParam, intptr_t lParam) {
    std::lock_guard guard(m_lock);
    m_messages.push_back({wParam, lParam, true});
}

std::vector<Message> RecordingNotifier::messages() {
    std::lock_guard guard(m_lock);
    return m_messages;
}

namespace {
// Names the directory after the running test, so it needs one to be running. Parameterized names
// contain slashes, which would make nested directories. Two rigs in one test get the same path,
// and building the second deletes what the first left there.
std::vector<std::string> testRoot() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    const std::string root = tempDir() + "/" + name;
    std::filesystem::remove_all(root);
    return {root};
}
} // namespace

EngineRig::EngineRig()
    : roots(testRoot()), fixture(std::make_unique<RecFixture>(roots)), env(fixture->env()) {
    engine.m_S_SetSysInfo(&env, &paths);
}

// The call is made here, while the clock, notifier, environment and mask the engine was given all
// still exist.
EngineRig::~EngineRig() { engine.m_S_DelChild(); }

void EngineRig::setUp(const std::vector<int>& channels, uint64_t start, uint64_t end, bool files,
                      const std::atomic<bool>* keepGoing) {
    corvanel::SourceFactory factory;
    if (!files) {
        // The recordings are copied now, so later changes to the rig's map do not reach this
        // engine. The log is shared, so the test sees the loads.
        factory = [copy = recordings, log = log](const MyDef::st_PB_PathInfo*) { return makeSyntheticSource(copy, log); };
    }
    // The ports go in before the play info, because the set-up itself opens the recordings and may
    // already report a slot without any.
    engine.m_S_SetPorts(factory, notifier, clock);
    std::vector<MyLib::PB_INFO_S*> infos;
    std::vector<MyLib::VIDEO_D_S*> videos;
    std::vector<MyLib::TEXT_S*> texts;
    for (size_t i = 0; i < channels.size(); ++i) {
        infos.push_back(&info(static_cast<int>(i)));
        infos.back()->Channel = channels[i];
        videos.push_back(&video(static_cast<int>(i)));
        texts.push_back(&text(static_cast<int>(i)));
    }
    engine.m_S_SetPlayInfo(static_cast<int>(channels.size()), infos.data(), videos.data(), texts.data(), start, end,
                           m_mask.data(), keepGoing);
}

void EngineRig::advance(uint32_t ms) {
    releaseHolds();
    // With every slot far enough ahead the clock's next pass plays the time instead of holding.
    ASSERT_TRUE(waitFor([&] { return buffersReady(); }, dud::test::kHangMs, 1)) << "the slots' loaders never caught up";
    clock->advance(ms);
}

// The condition is tested before the first step, so nothing moves if it holds already. Steps of
// 500 ms with a limit of 40 move the clock by at most 20 s, besides any holds released on the way.
bool EngineRig::advanceUntil(uint32_t stepMs, int steps, const std::function<bool()>& done) {
    for (int i = 0; i < steps && !done(); ++i) {
        advance(stepMs);
        if (waitFor(done, kStepSettleMs, 1))
            return true;
    }
    return done();
}

bool EngineRig::buffersReady() {
    for (int i = 0; i < engine.m_F_n_SlotCount(); ++i)
        if (engine.m_F_b_CheckBufForStop(i))
            return false;
    return true;
}

// A hold shows as a clock thread sleeping 1000 ms, where an ordinary tick sleeps 1 ms. Letting one
// hold pass can lead to another, hence the loop, which gives up after 20 rounds.
void EngineRig::releaseHolds() {
    for (int i = 0; i < 20; ++i) {
        if (!waitFor([&] { return clock->m_F_n_Sleepers() > 0; }, 2000, 1) || clock->m_F_n_LastSleep() != 1000)
            return;
        ASSERT_TRUE(waitFor([&] { return buffersReady(); }, dud::test::kHangMs, 1)) << "the slots' loaders never caught up";
        // The count is read before the clock moves. Read afterwards, it could already include the
        // thread's next sleep, and the wait below would miss it.
        const int sleeps = clock->m_F_n_Sleeps();
        clock->advance(1000);
        // A clock thread that does not come back to the clock (the play ended) holds nothing more.
        if (!waitFor([&] { return clock->m_F_n_Sleeps() > sleeps && clock->m_F_n_Sleepers() > 0; }, 2000, 1))
            return;
    }
}

void EngineRig::start(MyLib::CPlayBack::PLAYBACK_CONTROL code, double speed) {
    control(code, speed);
    releaseHolds();
}

void EngineRig::control(MyLib::CPlayBack::PLAYBACK_CONTROL code, double speed) {
    engine.m_S_SetControl(code, &speed);
}

} // namespace dud::test
