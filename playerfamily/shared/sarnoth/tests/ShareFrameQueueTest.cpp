// The encoded frame rings on their real mappings, with writers and readers in two processes.
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareFrameQueue.h>

#include <testsupport/ChildProcess.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "BuildPaths.h"

namespace {

using MyLib::AudioRingHead;
using MyLib::VideoRingHead;

constexpr int kCamera = 3;
constexpr uint64_t kVideoArea = 30'233'088;

// One read as it is checked here, whether made in this process or reported by the child. firstByte
// stays -1 unless a frame was delivered, so it can't be mistaken for a real byte of 0 to 255.
struct Frame {
    int result = 0;
    uint64_t time = 0;
    unsigned long length = 0;
    bool key = false;
    int firstByte = -1;
};

// Reads until the child's output ends and only then waits for its exit, so a child with much to
// say can't block on a full pipe. A child that doesn't start gives an empty list, which the
// callers' size or equality check turns into a failure. The exit code isn't looked at.
std::vector<std::string> runChild(const std::vector<std::string>& args) {
    dud::test::ChildProcess child;
    std::vector<std::string> lines;
    if (!child.start(SARNOTH_CHILD, args))
        return lines;
    while (auto line = child.readLine())
        lines.push_back(*line);
    child.waitExit();
    return lines;
}

// The order of the extractions is the child's line format: result, time, length, key as a number,
// first byte. Any key value other than 0 counts as a key frame.
Frame parse(const std::string& line) {
    Frame f;
    int key = 0;
    std::istringstream(line) >> f.result >> f.time >> f.length >> key >> f.firstByte;
    f.key = key != 0;
    return f;
}

class Rings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(env.m_F_n_Init(), 1);
        cam = env.m_F_p_GetShmCamInfo(kCamera, true);
        ASSERT_NE(cam, nullptr);
        // Readers compare the stream description with what they met before, so it is filled in
        // before a queue binds. StreamChangesAndMissingBindings and AudioRing change the tags
        // later to provoke result 2.
        cam->StreamParamA = 640;
        cam->StreamParamB = 480;
        std::strcpy(cam->VideoStreamTag, "H264");
        std::strcpy(cam->AudioStreamTag, "G711");
        // A mapping lives while someone holds it: hold the rings across the children's runs.
        ASSERT_NE(ring(), nullptr);
        ASSERT_NE(env.m_F_p_GetShmAudioEnc(kCamera, true), nullptr);
    }

    // Inserts `count` frames as the child does: byte i of frame n is n + i.
    static void write(CShareFrameQueue& q, int count, size_t size, int keyEvery, uint64_t firstTime, int firstN = 0) {
        std::vector<unsigned char> frame(size);
        // firstN shifts the frame numbers, not the slots: with firstN 1 on a fresh ring, frame 1
        // lands in slot 0.
        for (int n = firstN; n < firstN + count; ++n) {
            for (size_t i = 0; i < size; ++i)
                frame[i] = static_cast<unsigned char>(n + i);
            // Key frames are the numbers divisible by keyEvery: 20 frames from 1 with keyEvery 5
            // give keys 5, 10, 15 and 20. A failed assertion here leaves this helper only; the
            // calling test runs on.
            ASSERT_EQ(q.m_F_n_InsertFrame(frame.data(), size, firstTime + n, n % keyEvery == 0, 1), 1);
        }
    }

    // The data pointer is followed only after result 1, as the other results deliver no frame to
    // look at.
    static Frame next(CShareFrameQueue& q) {
        const unsigned char* data = nullptr;
        Frame f;
        f.result = q.m_F_n_GetNextFrame(&data, &f.length, &f.time, &f.key);
        f.firstByte = f.result == 1 && data ? data[0] : -1;
        return f;
    }

    // Gives the raw ring head behind the queues, so that tests can check slot numbers and offsets
    // or damage them on purpose.
    VideoRingHead* ring() { return reinterpret_cast<VideoRingHead*>(env.m_F_p_GetLiveVideoEnc(kCamera, true)); }

    MyLib::CEnvObj env;
    MyLib::CAM_INFO_S* cam = nullptr;
};

TEST_F(Rings, ChildReadsWhatThisProcessWrites) {
    CShareFrameQueue writer(&env);
    ASSERT_EQ(writer.m_F_n_Init(kCamera, true), 1);
    write(writer, 10, 1000, 5, 1000); // key frames 0 and 5
    // Six reads are asked for although five frames follow the starting point, so that the last
    // line shows what a reader gets at the end.
    const auto lines = runChild({"ring-read", std::to_string(kCamera), "6"});
    ASSERT_EQ(lines.size(), 6u);
    // From the newest key frame (5) to the end, then nothing newer.
    for (int n = 5; n < 10; ++n) {
        const Frame f = parse(lines[size_t(n - 5)]);
        EXPECT_EQ(f.result, 1);
        EXPECT_EQ(f.time, 1000u + n);
        EXPECT_EQ(f.length, 1000u);
        EXPECT_EQ(f.key, n == 5);
        // Byte 0 of frame n is n, so this proves that the payload belongs to the slot whose time
        // and length were just checked.
        EXPECT_EQ(f.firstByte, n);
    }
    EXPECT_EQ(parse(lines[5]).result, -1);
}

TEST_F(Rings, ThisProcessReadsWhatAChildWritesAndRestarts) {
    // The child writes 200 frames of 100 bytes with a key frame every 7 and times from 5000. That
    // is 20 more than the 180 slots, so the ring has turned once when it is read.
    ASSERT_EQ(runChild({"ring-write", std::to_string(kCamera), "200", "100", "7", "5000"}),
              std::vector<std::string>{"wrote"});
    VideoRingHead* h = ring();
    // The last frame, 199, sits in slot 19, and the last key frame, 196, in slot 16.
    EXPECT_EQ(h->Newest, 199 % 180);
    EXPECT_EQ(h->NewestKey, 196 % 180); // 196 = 28 x 7
    CShareFrameQueue reader(&env);
    ASSERT_EQ(reader.m_F_n_Init(kCamera, false), 1);
    // A fresh reader starts at the newest key frame, not at the oldest frame held: 5000 + 196 =
    // 5196. Frames 197 to 199 follow, then -1.
    Frame f = next(reader);
    EXPECT_EQ(f.time, 5196u);
    EXPECT_TRUE(f.key);
    for (int n = 197; n < 200; ++n)
        EXPECT_EQ(next(reader).time, 5000u + n);
    EXPECT_EQ(next(reader).result, -1);

    // A new writer starts at slot 0 and marks the ring empty before its first frame.
    ASSERT_EQ(runChild({"ring-write", std::to_string(kCamera), "2", "50", "1", "9000"}),
              std::vector<std::string>{"wrote"});
    // With a key frame every 1, both frames are keys, so Newest and NewestKey are the same slot.
    // The head pointer taken before is still good because the fixture holds the mapping between
    // the two children.
    EXPECT_EQ(h->Newest, 1);
    EXPECT_EQ(h->NewestKey, 1);
    EXPECT_EQ(h->Offset[0], 0u);
    // Frames are packed without gaps: frame 1 begins right after the 50 bytes of frame 0.
    EXPECT_EQ(h->Offset[1], 50u);
    const unsigned char* data = nullptr;
    unsigned long length = 0;
    uint64_t time = 0;
    bool key = false;
    // The reader still stands where the first child's run left it. Asking for the newest frame
    // doesn't depend on that position, so it finds the restarted ring's frame 1 at 9000 + 1.
    EXPECT_EQ(reader.m_F_n_GetNewestFrame(&data, &length, &time, &key), 1);
    EXPECT_EQ(time, 9001u);
}

TEST_F(Rings, AFrameThatDoesNotFitGoesToTheStartOfTheArea) {
    CShareFrameQueue writer(&env);
    ASSERT_EQ(writer.m_F_n_Init(kCamera, true), 1);
    constexpr size_t kMiB = 1 << 20;
    write(writer, 29, kMiB, 10, 100); // 28 MiB fit, the 29th does not
    VideoRingHead* h = ring();
    // Frame 27 ends at 28 MiB = 29,360,128, which leaves 872,960 bytes of the area. Frame 28 needs
    // 1,048,576, and since a frame is kept in one piece it starts over at 0.
    EXPECT_EQ(h->Offset[27], 27 * kMiB);
    EXPECT_EQ(h->Offset[28], 0u);
    // Longer than the whole area: refused, nothing changes.
    std::vector<unsigned char> huge(kVideoArea + 1);
    EXPECT_EQ(writer.m_F_n_InsertFrame(huge.data(), huge.size(), 999, true, 0), 0);
    EXPECT_EQ(h->Newest, 28);
    // Missing data is refused with 0 like an oversized frame, while a length of 0 has its own
    // answer, -1.
    EXPECT_EQ(writer.m_F_n_InsertFrame(nullptr, 5, 999, true, 0), 0);
    EXPECT_EQ(writer.m_F_n_InsertFrame(huge.data(), 0, 999, true, 0), -1);
}

// Without a key frame there is no preferred place to start, so the reader begins at slot 0 and
// delivers ordinary frames in order: times 10, then 11.
TEST_F(Rings, FirstReadBeforeAnyKeyFrameStartsAtSlotZero) {
    CShareFrameQueue writer(&env);
    ASSERT_EQ(writer.m_F_n_Init(kCamera, true), 1);
    std::vector<unsigned char> frame(10, 7);
    for (int n = 0; n < 3; ++n)
        writer.m_F_n_InsertFrame(frame.data(), frame.size(), 10 + n, false, 0);
    CShareFrameQueue reader(&env);
    ASSERT_EQ(reader.m_F_n_Init(kCamera, false), 1);
    EXPECT_EQ(next(reader).time, 10u);
    EXPECT_EQ(next(reader).time, 11u);
}

TEST_F(Rings, StreamChangesAndMissingBindings) {
    CShareFrameQueue writer(&env);
    ASSERT_EQ(writer.m_F_n_Init(kCamera, true), 1);
    write(writer, 3, 10, 1, 100);
    CShareFrameQueue reader(&env);
    ASSERT_EQ(reader.m_F_n_Init(kCamera, false), 1);
    EXPECT_EQ(next(reader).result, 1);
    std::strcpy(cam->VideoStreamTag, "MJPG");
    // A changed tag is answered with 2 instead of a frame. The second call gives 2 again, so a
    // reader doesn't take over the new stream by being asked once more.
    EXPECT_EQ(next(reader).result, 2);
    EXPECT_EQ(next(reader).result, 2);
    const unsigned char* data = nullptr;
    unsigned long length = 9;
    // Asking for the newest frame works in spite of the changed tag, and null is accepted for the
    // time and key a caller doesn't want.
    EXPECT_EQ(reader.m_F_n_GetNewestFrame(&data, &length, nullptr, nullptr), 1);
    cam->StreamParamA = 0;
    EXPECT_EQ(reader.m_F_n_GetNextFrame(&data, &length, nullptr, nullptr), 2);
    // A refused read sets the length to 0, so the caller isn't left with the length of an earlier
    // frame.
    EXPECT_EQ(length, 0u);

    // A queue without a ring answers each call with its own "nothing" value: 3 for a read, false,
    // -1 and null. The refused Init with index -1 leaves it in that state.
    CShareFrameQueue unbound(&env);
    EXPECT_EQ(unbound.m_F_n_GetNextFrame(&data, &length, nullptr, nullptr), 3);
    EXPECT_EQ(unbound.m_F_n_Init(-1, true), 0);
    EXPECT_FALSE(unbound.m_F_b_QueueReady());
    EXPECT_EQ(unbound.m_F_n_GetProfileId(), -1);
    EXPECT_EQ(unbound.m_F_s_GetSpecialHeader(), nullptr);

    // Profile id and special header travel through the shared memory, so the reader sees what the
    // writer set. A header of 150 characters is cut to 99, not refused.
    writer.m_S_SetProfileId(12);
    writer.m_S_SetSpecialHeader(std::string(150, 'h').c_str());
    EXPECT_EQ(reader.m_F_n_GetProfileId(), 12);
    EXPECT_EQ(std::strlen(reader.m_F_s_GetSpecialHeader()), 99u);
}

TEST_F(Rings, DamagedSlotsAreRefused) {
    CShareFrameQueue writer(&env);
    ASSERT_EQ(writer.m_F_n_Init(kCamera, true), 1);
    // Fills slots 0 to 3 with 10 bytes each and times 100 to 103; the damage below is done to
    // these slots.
    write(writer, 4, 10, 1, 100);
    VideoRingHead* h = ring();
    const unsigned char* data = nullptr;
    unsigned long length = 0;
    uint64_t time = 0;
    bool key = false;

    h->NewestKey = 500; // not a slot: the reader starts at 0
    CShareFrameQueue first(&env);
    first.m_F_n_Init(kCamera, false);
    EXPECT_EQ(first.m_F_n_GetNextFrame(&data, &length, &time, &key), 1);
    EXPECT_EQ(time, 100u);

    // With the slot's length of 10, the frame would end 5 bytes behind the area.
    h->Offset[1] = uint32_t(kVideoArea - 5); // runs past the area
    EXPECT_EQ(first.m_F_n_GetNextFrame(&data, &length, &time, &key), 2);
    // A refused slot is still passed over: after the 2 for slot 1 this read delivers slot 2. A
    // reader that stayed put would be stuck on the damage.
    EXPECT_EQ(first.m_F_n_GetNextFrame(&data, &length, &time, &key), 1);
    h->Offset[3] = 0xFFFFFFF0u;
    // 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, which would look like a frame well inside the area.
    // The refusal below holds only if the end is computed without that wrap.
    h->Length[3] = 0x20; // wraps 32 bits
    EXPECT_EQ(first.m_F_n_GetNextFrame(&data, &length, &time, &key), 2);
    EXPECT_EQ(length, 0u);
    // The writer goes on soundly after damaged slots.
    std::vector<unsigned char> frame(10, 1);
    EXPECT_EQ(writer.m_F_n_InsertFrame(frame.data(), frame.size(), 200, true, 0), 1);
    // After four frames of 10 bytes the fifth would go to 40. The 0 shows that the writer goes by
    // the damaged values of slot 3 and, as they leave no room, returns to the start.
    EXPECT_EQ(h->Offset[4], 0u);

    // The period walk needs a key frame within one turn.
    h->NewestKey = 4;
    // With no key flag left the walk back must give up with -1 after one turn instead of circling.
    for (int i = 0; i < VideoRingHead::kSlots; ++i)
        h->Key[i] = 0;
    EXPECT_EQ(first.m_F_n_GetPeriodFrames(0, -1, &data, &length, &time, &key), -1);
    h->NewestKey = -7;
    EXPECT_EQ(first.m_F_n_GetPeriodFrames(0, -1, &data, &length, &time, &key), -1);
    // 180 is one past the last slot, 179, and is refused as the slot to walk on from.
    EXPECT_EQ(first.m_F_n_GetPeriodFrames(0, 180, &data, &length, &time, &key), -1);
}

TEST_F(Rings, PeriodReadsOnAnUnwrappedRing) {
    CShareFrameQueue writer(&env);
    ASSERT_EQ(writer.m_F_n_Init(kCamera, true), 1);
    // Slot = n - 1 here, because the numbering starts at 1 on a fresh ring.
    write(writer, 20, 10, 5, 1000, 1); // times 1001..1020, keys at n = 5, 10, 15, 20 (slots 4, 9, 14, 19)
    CShareFrameQueue reader(&env);
    ASSERT_EQ(reader.m_F_n_Init(kCamera, false), 1);
    const unsigned char* data = nullptr;
    unsigned long length = 0;
    uint64_t time = 0;
    bool key = false;
    struct Case { uint64_t from; int slot; uint64_t time; };
    const Case cases[] = {
        {5000, 19, 1020}, // later than the newest key frame: that key frame
        {1012, 9, 1010},  // frame 12 lies in the group of key frame 10
        {1010, 9, 1010},
        // earlier than every frame: stops at slot 20 (never written) and goes back from there
        {10, 19, 1020},
    };
    for (const Case& c : cases) {
        // With -1 as the slot, the call looks up a time and returns the slot of the key frame to
        // start decoding from, not a status. With a slot number it steps on from there, as below.
        EXPECT_EQ(reader.m_F_n_GetPeriodFrames(c.from, -1, &data, &length, &time, &key), c.slot) << c.from;
        EXPECT_EQ(time, c.time) << c.from;
        EXPECT_TRUE(key);
    }
    // Walking on: the next slot, until the newest, which delivers nothing.
    time = 0;
    EXPECT_EQ(reader.m_F_n_GetPeriodFrames(0, 9, &data, &length, &time, &key), 10);
    EXPECT_EQ(time, 1011u);
    // Cleared so that the check below can tell: a delivered frame would have left 1020.
    time = 0;
    EXPECT_EQ(reader.m_F_n_GetPeriodFrames(0, 19, &data, &length, &time, &key), 19);
    EXPECT_EQ(time, 0u);
}

TEST_F(Rings, PeriodReadsOnAWrappedRing) {
    ASSERT_EQ(runChild({"ring-write", std::to_string(kCamera), "250", "10", "10", "1"}),
              std::vector<std::string>{"wrote"});
    // Frame n (time n + 1) sits in slot n mod 180; keys every 10 frames; newest frame 249.
    CShareFrameQueue reader(&env);
    ASSERT_EQ(reader.m_F_n_Init(kCamera, false), 1);
    const unsigned char* data = nullptr;
    unsigned long length = 0;
    uint64_t time = 0;
    bool key = false;
    // The ring holds frames 70 to 249. Time 76 is frame 75, whose group starts at key frame 70 in
    // slot 70, just where the oldest frames begin.
    EXPECT_EQ(reader.m_F_n_GetPeriodFrames(1 + 75, -1, &data, &length, &time, &key), 70);
    EXPECT_EQ(time, 71u);
    // Across the turn: frame 185 (slot 5) belongs to key frame 180 (slot 0).
    EXPECT_EQ(reader.m_F_n_GetPeriodFrames(1 + 185, -1, &data, &length, &time, &key), 0);
    EXPECT_EQ(time, 181u);
    // Older than the ring holds: the walk ends after one turn at the oldest key frame held.
    EXPECT_EQ(reader.m_F_n_GetPeriodFrames(1, -1, &data, &length, &time, &key), 70);
    EXPECT_EQ(time, 71u);
    // The step after slot 179 goes to slot 0, which holds frame 180 with time 181.
    EXPECT_EQ(reader.m_F_n_GetPeriodFrames(0, 179, &data, &length, &time, &key), 0);
    EXPECT_EQ(time, 181u);
}

TEST_F(Rings, AudioRing) {
    CShareAudioQueue writer(&env);
    ASSERT_EQ(writer.m_F_n_Init(nullptr, kCamera, true), 1);
    ASSERT_TRUE(writer.m_F_b_QueueReady());
    std::vector<unsigned char> block(300);
    // 70 blocks in 60 slots make the ring turn once; the last one, 69, ends up in slot 9.
    for (int n = 0; n < 70; ++n) {
        block[0] = static_cast<unsigned char>(n);
        ASSERT_EQ(writer.m_F_n_InsertFrame(block.data(), block.size(), 100 + n), 1);
    }
    auto* h = reinterpret_cast<AudioRingHead*>(env.m_F_p_GetShmAudioEnc(kCamera, false));
    EXPECT_EQ(h->Newest, 69 % 60);
    // 53 blocks fill 15,900 bytes, and the 100 left are too few for block 53.
    EXPECT_EQ(h->Offset[53], 0u); // 16,000 bytes hold 53 blocks of 300
    std::vector<unsigned char> huge(16001);
    EXPECT_EQ(writer.m_F_n_InsertFrame(huge.data(), huge.size(), 1), 0);

    CShareAudioQueue reader(&env);
    ASSERT_EQ(reader.m_F_n_Init(nullptr, kCamera, false), 1);
    const unsigned char* data = nullptr;
    unsigned long length = 0;
    uint64_t time = 0;
    // An audio reader starts at the newest block, as there is no key frame to go back to: 100 + 69
    // = 169.
    EXPECT_EQ(reader.m_F_n_GetNextFrame(&data, &length, &time), 1);
    EXPECT_EQ(time, 169u);
    EXPECT_EQ(data[0], 69);
    EXPECT_EQ(reader.m_F_n_GetNextFrame(&data, &length, &time), -1);
    std::strcpy(cam->AudioStreamTag, "G726");
    EXPECT_EQ(reader.m_F_n_GetNextFrame(&data, &length, &time), 2);

    CShareAudioQueue noCamera(&env);
    // Init returns 1 even when there is no ring to bind, so its result alone doesn't tell that
    // reads will work. The read's 3 does.
    EXPECT_EQ(noCamera.m_F_n_Init(nullptr, 9, false), 1); // nothing there to bind
    EXPECT_EQ(noCamera.m_F_n_GetNextFrame(&data, &length, &time), 3);
    EXPECT_EQ(noCamera.m_F_n_Init(nullptr, -1, false), 0);
}

} // namespace
