#include <consoleshared/CShmEncVideo.h>

#include <platform/SharedMemory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using nsRecord::st_FrameHeader;
using V = CShmEncVideo;

namespace {

const uint8_t kSps[] = {0x67, 0x42, 0xE0, 0x1F, 0x01};
const uint8_t kPps[] = {0x68, 0xCE, 0x06};

std::vector<uint8_t> bytes(size_t n, uint8_t fill) { return std::vector<uint8_t>(n, fill); }

bool add(V& v, uint64_t t, size_t n, int type, uint8_t fill = 0x11) {
    const auto b = bytes(n, fill);
    return v.m_F_n_AddFrame(t, b.data(), static_cast<int>(n), type);
}

// The raw index and header bytes, to show that a refused frame changed nothing.
std::vector<uint8_t> snapshot(V& v) {
    const auto* base = reinterpret_cast<const uint8_t*>(v.m_F_p_GetData());
    return std::vector<uint8_t>(base, base + 820 + 908 * v.m_F_n_GetGopNum());
}

class Ring : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(w.m_F_p_GetData(), nullptr);
        w.m_S_ResetBuf();
    }
    // Writer and reader of a sub-stream ring (7 slots).
    CShmEncVideo_DUD w{0, 3, 1, true};
    CShmEncVideo_DUD r{0, 3, 1, false};
};

} // namespace

TEST(CShmEncVideoBind, NamesSlotsAndSizesFollowTheChannel) {
    struct Case { int rec, cam, stream; const char* name; int slotCount; uint32_t slotBytes; size_t mapBytes; };
    const Case cases[] = {
        {2, 5, 1, "DUD_VENC_0020051", 7, 3628800, 25408780},
        {15, 63, 0, "DUD_VENC_0150630", 3, 15116544, 45353180},
        {0, 0, 4, "DUD_VENC_0000004", 3, 15116544, 45353180},  // any stream but 1 is a main one
    };
    for (const Case& c : cases) {
        CShmEncVideo_DUD v(c.rec, c.cam, c.stream, true);
        ASSERT_NE(v.m_F_p_GetData(), nullptr) << c.name;
        EXPECT_EQ(v.m_F_s_GetName(), c.name);
        EXPECT_EQ(v.m_F_n_GetGopNum(), c.slotCount);
        EXPECT_EQ(v.m_F_n_GetMaxGopSize(), c.slotBytes);
        dud::platform::SharedMemory raw;
        ASSERT_EQ(raw.open(c.name, 0, false), dud::platform::SharedMemory::Result::Opened);
        EXPECT_EQ(raw.size(), c.mapBytes);
    }
    CShmEncVideo_DUD reader(3, 3, 0, false);
    EXPECT_EQ(reader.m_F_p_GetData(), nullptr) << "no writer yet";
    EXPECT_FALSE(reader.m_F_n_AddFrame(1, kSps, 5, V::emVal_Frame_SPS));
    EXPECT_EQ(reader.m_F_p_GetFrameNext(true, false), nullptr);
    CShmEncVideo_DUD unbound(-1, 0, 0, true);
    EXPECT_EQ(unbound.m_F_n_IsOpen(), 0);
    CShmEncVideo* heap = new CShmEncVideo_DUD(1, 1, 0, true);
    heap->m_S_DeleteSelf(&heap);
    EXPECT_EQ(heap, nullptr);
}

TEST_F(Ring, OnlyAKeyFrameOpensTheRing) {
    w.m_S_SetCodecName("MP4V-ES");
    EXPECT_FALSE(add(w, 100, 50, V::emVal_Frame_P));
    EXPECT_EQ(r.m_F_p_GetFrameNext(false, false), nullptr);
    ASSERT_TRUE(add(w, 200, 50, V::emVal_Frame_I));
    const nsRecord::st_FrameRef* fh = r.m_F_p_GetFrameNext(true, false);
    ASSERT_NE(fh, nullptr);
    EXPECT_EQ(+fh->stHeader.nFlag, 0x80u) << "no parameter sets stored: the key frame is the first entry";
    EXPECT_EQ(+fh->stHeader.nTime, 200u);
    EXPECT_EQ(w.m_F_n_GetNewestGop(), 0) << "first key frame after a reset";
    EXPECT_TRUE(add(w, 240, 50, V::emVal_Frame_P));
}

TEST_F(Ring, H264KeyFrameCarriesItsParameterSets) {
    w.m_S_SetCodecName("H264");
    ASSERT_TRUE(w.m_F_n_AddFrame(0, kSps, sizeof(kSps), V::emVal_Frame_SPS));
    // A new SPS discards the stored PPS: a key frame now is refused and drops what follows.
    ASSERT_TRUE(w.m_F_n_AddFrame(0, kPps, sizeof(kPps), V::emVal_Frame_PPS));
    ASSERT_TRUE(w.m_F_n_AddFrame(0, kSps, sizeof(kSps), V::emVal_Frame_SPS));
    EXPECT_FALSE(add(w, 1000, 80, V::emVal_Frame_I));
    EXPECT_FALSE(add(w, 1040, 80, V::emVal_Frame_P));
    ASSERT_TRUE(w.m_F_n_AddFrame(0, kPps, sizeof(kPps), V::emVal_Frame_PPS));
    EXPECT_FALSE(add(w, 1080, 80, V::emVal_Frame_P)) << "still nothing accepted";
    ASSERT_TRUE(add(w, 1120, 80, V::emVal_Frame_I, 0xAA));
    ASSERT_TRUE(add(w, 1160, 30, V::emVal_Frame_P, 0xBB));

    const uint32_t sum = sizeof(kSps) + sizeof(kPps);
    struct Want { uint64_t len, time; uint32_t flags; };
    const Want want[] = {{sizeof(kSps), 1118, 0x100}, {sizeof(kPps), 1119, 0x100},
                         {80, 1120, 0x180 | (sum << 16)}, {30, 1160, 0}};
    for (const Want& e : want) {
        const nsRecord::st_FrameRef* fh = r.m_F_p_GetFrameNext(true, false);
        ASSERT_NE(fh, nullptr);
        EXPECT_EQ(+fh->stHeader.nLen, e.len);
        EXPECT_EQ(+fh->stHeader.nTime, e.time);
        EXPECT_EQ(+fh->stHeader.nFlag, e.flags);
    }
    EXPECT_EQ(std::memcmp(r.m_F_p_GetFrameNewestFromI()->pPayload,
                          bytes(80, 0xAA).data(), 80), 0);
    const V::st_GopInfo& g = reinterpret_cast<const V::st_GopInfo*>(
        reinterpret_cast<const uint8_t*>(w.m_F_p_GetData()) + 820)[0];
    EXPECT_EQ(g.nCount, 4u);
    EXPECT_EQ(g.byType[0] * 1000 + g.byType[1] * 100 + g.byType[2] * 10 + g.byType[3], 123);
}

// A frame written from parts is the parts' bytes in order, for key frames, other frames and
// parameter sets; parts that cannot be read are refused like a bad length.
TEST_F(Ring, FramesFromPartsAreThePartsInOrder) {
    w.m_S_SetCodecName("H264");
    const V::stDef_Part sps[] = {{kSps, 2}, {kSps + 2, sizeof(kSps) - 2}};
    ASSERT_TRUE(w.m_F_n_AddFrameParts(0, sps, 2, V::emVal_Frame_SPS));
    ASSERT_TRUE(w.m_F_n_AddFrame(0, kPps, sizeof(kPps), V::emVal_Frame_PPS));
    const std::vector<uint8_t> a = bytes(40, 0x11), b = bytes(7, 0x22), c = bytes(3, 0x33);
    const V::stDef_Part key[] = {{a.data(), a.size()}, {nullptr, 0}, {b.data(), b.size()}};
    ASSERT_TRUE(w.m_F_n_AddFrameParts(500, key, 3, V::emVal_Frame_I));
    const V::stDef_Part other[] = {{c.data(), c.size()}, {a.data(), a.size()}};
    ASSERT_TRUE(w.m_F_n_AddFrameParts(540, other, 2, V::emVal_Frame_P));

    const nsRecord::st_FrameRef* f = r.m_F_p_GetFrameNext(true, false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(f->pPayload, f->pPayload + f->stHeader.nLen),
              std::vector<uint8_t>(kSps, kSps + sizeof(kSps)));
    ASSERT_NE(f = r.m_F_p_GetFrameNext(false, false), nullptr);
    std::vector<uint8_t> want = a;
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(std::vector<uint8_t>(f->pPayload, f->pPayload + f->stHeader.nLen), want);
    ASSERT_NE(f = r.m_F_p_GetFrameNext(false, false), nullptr);
    want = c;
    want.insert(want.end(), a.begin(), a.end());
    EXPECT_EQ(std::vector<uint8_t>(f->pPayload, f->pPayload + f->stHeader.nLen), want);

    const auto before = snapshot(w);
    const V::stDef_Part unreadable[] = {{a.data(), a.size()}, {nullptr, 5}};
    EXPECT_FALSE(w.m_F_n_AddFrameParts(580, unreadable, 2, V::emVal_Frame_P));
    EXPECT_FALSE(w.m_F_n_AddFrameParts(580, nullptr, 1, V::emVal_Frame_P));
    EXPECT_FALSE(w.m_F_n_AddFrameParts(580, other, -1, V::emVal_Frame_P));
    const V::stDef_Part huge[] = {{a.data(), size_t(1) << 31}};
    EXPECT_FALSE(w.m_F_n_AddFrameParts(580, huge, 1, V::emVal_Frame_I));
    EXPECT_EQ(snapshot(w), before);
}

TEST_F(Ring, RefusalsLeaveTheRingUnchangedAndDropUntilTheNextKeyFrame) {
    w.m_S_SetCodecName("JPEG");
    const uint32_t slot = w.m_F_n_GetMaxGopSize();
    ASSERT_TRUE(add(w, 10, 100, V::emVal_Frame_I));
    struct Case { const char* what; int length; int type; };
    const Case cases[] = {
        {"key frame larger than a slot", static_cast<int>(slot) - 19, V::emVal_Frame_I},
        {"frame beyond the slot's room", static_cast<int>(slot) - 30, V::emVal_Frame_P},
        {"SPS over 256 bytes", 257, V::emVal_Frame_SPS},
        {"PPS over 256 bytes", 300, V::emVal_Frame_PPS},
        {"negative length", -1, V::emVal_Frame_P},
    };
    for (const Case& c : cases) {
        const auto before = snapshot(w);
        std::vector<uint8_t> big(c.length > 0 ? static_cast<size_t>(c.length) : 1, 0x5A);
        EXPECT_FALSE(w.m_F_n_AddFrame(20, big.data(), c.length, c.type)) << c.what;
        EXPECT_EQ(snapshot(w), before) << c.what;
        EXPECT_FALSE(add(w, 30, 10, V::emVal_Frame_P)) << c.what << ": dropped until a key frame";
        ASSERT_TRUE(add(w, 40, 10, V::emVal_Frame_I)) << c.what;
    }
    // A key frame that exactly fills a slot fits.
    EXPECT_TRUE(add(w, 50, slot - 20, V::emVal_Frame_I));
    EXPECT_FALSE(add(w, 60, 0, V::emVal_Frame_P));
}

TEST_F(Ring, A181stEntryIsRefused) {
    w.m_S_SetCodecName("JPEG");
    ASSERT_TRUE(add(w, 1, 10, V::emVal_Frame_I));
    for (int i = 1; i < 180; ++i)
        ASSERT_TRUE(add(w, 1 + i, 10, V::emVal_Frame_P)) << i;
    const auto before = snapshot(w);
    EXPECT_FALSE(add(w, 500, 10, V::emVal_Frame_P));
    EXPECT_EQ(snapshot(w), before);
    int read = 0;
    while (r.m_F_p_GetFrameNext(false, false))
        ++read;
    EXPECT_EQ(read, 180);
}

TEST_F(Ring, ReadersFollowGroupsAcrossTheWrap) {
    w.m_S_SetCodecName("H264");
    ASSERT_TRUE(w.m_F_n_AddFrame(0, kSps, sizeof(kSps), V::emVal_Frame_SPS));
    ASSERT_TRUE(w.m_F_n_AddFrame(0, kPps, sizeof(kPps), V::emVal_Frame_PPS));
    CShmEncVideo_DUD decoder(0, 3, 1, false);  // reads as the decoder service does
    CShmEncVideo_DUD slow(0, 3, 1, false);
    uint64_t t = 1000;
    for (int group = 0; group < 20; ++group) {  // 7 slots: wraps almost three times
        ASSERT_TRUE(add(w, t, 500, V::emVal_Frame_I));
        const uint64_t keyTime = t;
        t += 40;
        const nsRecord::st_FrameRef* fh = group == 0 ? decoder.m_F_p_GetFrameNewestFromI()
                                              : decoder.m_F_p_GetFrameNext(false, true);
        ASSERT_NE(fh, nullptr) << group;
        EXPECT_EQ(+fh->stHeader.nTime, keyTime) << "with jump set the reader leaves for the new group";
        EXPECT_EQ(w.m_F_n_GetNewestGop(), group % 7);
        for (int f = 1; f < 5; ++f, t += 40) {
            ASSERT_TRUE(add(w, t, 200 + f, V::emVal_Frame_P));
            fh = decoder.m_F_p_GetFrameNext(false, true);
            ASSERT_NE(fh, nullptr);
            EXPECT_EQ(+fh->stHeader.nTime, t);
            EXPECT_EQ(+fh->stHeader.nLen, 200u + f);
        }
        EXPECT_EQ(decoder.m_F_p_GetFrameNext(false, true), nullptr) << "nothing new";
        if (group == 12) {
            // A reader that finished a group while a newer one exists jumps to its key frame.
            ASSERT_NE(slow.m_F_p_GetFrameNewestFromI(), nullptr);
            while (slow.m_F_p_GetFrameNext(false, false)) {
            }
        }
        if (group == 15) {
            fh = slow.m_F_p_GetFrameNext(false, false);
            ASSERT_NE(fh, nullptr);
            EXPECT_EQ(+fh->stHeader.nTime, keyTime);
            EXPECT_EQ(+fh->stHeader.nFlag & 0xFF, 0x80u);
        }
    }
    // The newest-entry cursor hands out nothing until a further entry is written.
    EXPECT_EQ(r.m_F_p_GetFrameNewest(), nullptr);
    ASSERT_TRUE(add(w, t, 7, V::emVal_Frame_P));
    const nsRecord::st_FrameRef* fh = r.m_F_p_GetFrameNext(false, false);
    ASSERT_NE(fh, nullptr);
    EXPECT_EQ(+fh->stHeader.nLen, 7u);
}

TEST_F(Ring, AReaderWhoseSlotWasReusedReadsTheNewGroupFromItsStart) {
    w.m_S_SetCodecName("JPEG");
    ASSERT_TRUE(add(w, 100, 10, V::emVal_Frame_I));
    for (int i = 1; i < 10; ++i)
        ASSERT_TRUE(add(w, 100 + i, 10, V::emVal_Frame_P));
    ASSERT_NE(r.m_F_p_GetFrameNewestFromI(), nullptr);
    while (r.m_F_p_GetFrameNext(false, false)) {
    }
    // Seven more groups: the last one lands in the reader's slot again, with fewer entries.
    for (int g = 1; g <= 7; ++g) {
        ASSERT_TRUE(add(w, 1000 * g, 10, V::emVal_Frame_I));
        ASSERT_TRUE(add(w, 1000 * g + 1, 10, V::emVal_Frame_P));
    }
    ASSERT_EQ(w.m_F_n_GetNewestGop(), 0);
    const nsRecord::st_FrameRef* fh = r.m_F_p_GetFrameNext(false, false);
    ASSERT_NE(fh, nullptr);
    EXPECT_EQ(+fh->stHeader.nTime, 7000u);
    fh = r.m_F_p_GetFrameNext(false, false);
    ASSERT_NE(fh, nullptr);
    EXPECT_EQ(+fh->stHeader.nTime, 7001u);
    EXPECT_EQ(r.m_F_p_GetFrameNext(false, false), nullptr);
}

TEST_F(Ring, ResetHidesEverythingAndAFreshRingStartsAtSlotOne) {
    w.m_S_SetCodecName("JPEG");
    ASSERT_TRUE(add(w, 5, 10, V::emVal_Frame_I));
    ASSERT_NE(r.m_F_p_GetFrameNewestFromI(), nullptr);
    w.m_S_ResetBuf();
    EXPECT_EQ(w.m_F_n_GetNewestGop(), -1);
    EXPECT_EQ(+w.m_F_p_GetData()->nOldestGop, -1);
    EXPECT_EQ(r.m_F_p_GetFrameNext(false, false), nullptr);
    EXPECT_EQ(r.m_F_p_GetFrameNewestFromI(), nullptr);

    CShmEncVideo_DUD fresh(9, 9, 1, true);  // never reset: all zero, newest slot 0
    fresh.m_S_SetCodecName("JPEG");
    ASSERT_TRUE(add(fresh, 5, 10, V::emVal_Frame_I));
    EXPECT_EQ(fresh.m_F_n_GetNewestGop(), 1);
}

TEST(CShmEncVideoSdp, ParameterSetsAndProfile) {
    struct Case { const char* sdp; const char* sprop; uint64_t profile; };
    const std::string longValue(300, 'x');
    const std::string longSdp = "sprop-parameter-sets=" + longValue + "\r\n";
    const Case cases[] = {
        {"a=fmtp:96 packetization-mode=1;profile-level-id=4D401F;sprop-parameter-sets=Z01AH,aO4=\r\n",
         "Z01AH,aO4=", 0x4D401F},
        {"profile-level-id=42e01f;sprop-parameter-sets=Z0I=", "old", 0x42E01F},  // no CR LF
        {"sprop-parameter-sets=\r\n", "old", 7},                                   // empty value
        {longSdp.c_str(), nullptr, 7},
        {"profile-level-id=zz", "old", 0},
    };
    CShmEncVideo_DUD v(4, 4, 1, true);
    for (const Case& c : cases) {
        std::strcpy(v.m_F_p_GetData()->szSpropParameterSets, "old");
        v.m_F_p_GetData()->nProfileLevelId = 7;
        v.m_S_SetSdp(c.sdp);
        const std::string stored = v.m_F_p_GetData()->szSpropParameterSets;
        if (c.sprop)
            EXPECT_EQ(stored, c.sprop) << c.sdp;
        else
            EXPECT_EQ(stored, longValue.substr(0, 255));
        EXPECT_EQ(+v.m_F_p_GetData()->nProfileLevelId, c.profile) << c.sdp;
    }
}

TEST(CShmEncVideoFuzz, CorruptIndexRecordsNeverMakeAReaderReadOutside) {
    CShmEncVideo_DUD w(5, 5, 1, true);
    w.m_S_ResetBuf();
    w.m_S_SetCodecName("JPEG");
    const uint32_t slot = w.m_F_n_GetMaxGopSize();
    auto* base = reinterpret_cast<uint8_t*>(w.m_F_p_GetData());
    std::mt19937 rng(1234);
    int handedOut = 0;
    for (int round = 0; round < 300; ++round) {
        for (int g = 0; g < 3; ++g) {
            add(w, 100 + round * 10 + g, 1 + rng() % 2000, V::emVal_Frame_I);
            add(w, 101 + round * 10 + g, 1 + rng() % 2000, V::emVal_Frame_P);
        }
        // Damage random bytes of the header's indexes and of the index records and entries.
        for (int k = 0; k < 8; ++k) {
            const uint32_t pick = rng() % 4;
            const uint32_t value = (rng() % 3 == 0) ? 0xFFFFFFFFu - rng() % 4 : rng();
            size_t at;
            if (pick == 0)
                at = 272 + 4 * (rng() % 2);                      // newest or oldest slot
            else if (pick == 1)
                at = 820 + 908 * (rng() % 7);                    // an entry count
            else if (pick == 2)
                at = 820 + 908 * (rng() % 7) + 8 + 4 * (rng() % 180);  // an entry offset
            else
                at = 820 + 908 * 7 + (rng() % 7) * size_t{slot} + rng() % 200;  // entry headers
            std::memcpy(base + at, &value, 4);
        }
        CShmEncVideo_DUD r(5, 5, 1, false);
        const uint8_t* dataStart = reinterpret_cast<const uint8_t*>(r.m_F_p_GetData()) + 820 + 908 * 7;
        for (int n = 0; n < 50; ++n) {
            const nsRecord::st_FrameRef* fh = n == 0 ? r.m_F_p_GetFrameNewestFromI()
                                              : r.m_F_p_GetFrameNext(rng() % 2, rng() % 2);
            if (!fh)
                continue;
            ++handedOut;
            const uint8_t* p = fh->pPayload - sizeof(st_FrameHeader);
            const size_t slotIndex = static_cast<size_t>(p - dataStart) / slot;
            ASSERT_LT(slotIndex, 7u);
            const uint8_t* slotEnd = dataStart + (slotIndex + 1) * slot;
            ASSERT_LE(p + sizeof(st_FrameHeader) + fh->stHeader.nLen, slotEnd);
        }
        CShmEncVideo_DUD again(5, 5, 1, false);
        again.m_F_p_GetFrameNewest();
        if (round % 50 == 49)
            w.m_S_ResetBuf(), w.m_S_SetCodecName("JPEG");
    }
    EXPECT_GT(handedOut, 100) << "the damage left readable entries to check";
}
