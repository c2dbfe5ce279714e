#include <consoleshared/CShmEncAudio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using nsRecord::st_FrameHeader;

namespace {

bool add(CShmEncAudio& a, uint64_t t, int n, uint8_t fill) {
    const std::vector<uint8_t> b(static_cast<size_t>(n), fill);
    return a.m_F_n_Add(t, b.data(), n);
}

} // namespace

TEST(CShmEncAudio, NameAndBinding) {
    CShmEncAudio_DUD a(2, 5, 1, true);
    ASSERT_NE(a.m_F_p_GetData(), nullptr);
    EXPECT_EQ(a.m_F_s_GetName(), "DUD_AENC_0020051_AE");
    EXPECT_EQ(a.m_F_n_GetMemSize(), 16400);
    EXPECT_EQ(a.m_F_n_GetNVR(), 2);
    EXPECT_EQ(a.m_F_n_GetCam(), 5);
    CShmEncAudio_DUD none(7, 7, 0, false);
    EXPECT_EQ(none.m_F_p_GetData(), nullptr);
    EXPECT_FALSE(add(none, 1, 10, 1));
    EXPECT_EQ(none.m_F_p_GetGopNext(true), nullptr);
    EXPECT_EQ(none.m_F_p_GetGopNewest(), nullptr);
    CShmEncAudio* heap = new CShmEncAudio_DUD(1, 1, 0, true);
    heap->m_S_DeleteSelf(&heap);
    EXPECT_EQ(heap, nullptr);
}

TEST(CShmEncAudio, ItemsFillUpAndBecomeReadableWhenTheNextOpens) {
    CShmEncAudio_DUD w(0, 1, 0, true), r(0, 1, 0, false);
    w.m_S_ResetBuf();
    CShmEncAudio::st_AudioInfo* h = w.m_F_p_GetData();
    ASSERT_TRUE(add(w, 100, 400, 1));
    EXPECT_EQ(w.m_F_n_GetNewestGop(), 0);
    EXPECT_EQ(+h->nGopUsed[0], 420u);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(add(w, 110 + i, 400, static_cast<uint8_t>(2 + i)));
    EXPECT_EQ(+h->nGopUsed[0], 1620u);
    EXPECT_EQ(r.m_F_p_GetGopNext(true), nullptr) << "the item being filled is never handed out";
    ASSERT_TRUE(add(w, 200, 400, 9));
    EXPECT_EQ(w.m_F_n_GetNewestGop(), 1);
    EXPECT_EQ(+h->nLastGop, 0);
    EXPECT_EQ(+h->nGopTime[1], 200u);
    const nsRecord::st_FrameRef* fh = r.m_F_p_GetGopNext(false);
    ASSERT_NE(fh, nullptr);
    EXPECT_EQ(+fh->stHeader.nLen, 1600u);
    EXPECT_EQ(+fh->stHeader.nTime, 100u);
    EXPECT_EQ(+fh->stHeader.nFlag, 0x80u);
    const auto* payload = fh->pPayload;
    EXPECT_EQ(payload[0], 1);
    EXPECT_EQ(payload[1599], 4);
    EXPECT_EQ(r.m_F_p_GetGopNext(false), nullptr) << "nothing new";
    ASSERT_NE(r.m_F_p_GetGopNext(true), nullptr) << "restart hands out the last complete item again";

    // Around the ring and past this reader: it resumes with what the items hold now, up to
    // the last complete one.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(add(w, 300 + i, 1600, static_cast<uint8_t>(20 + i)));
    EXPECT_EQ(w.m_F_n_GetNewestGop(), (1 + 12) % 10);
    std::vector<int> seen;
    while ((fh = r.m_F_p_GetGopNext(false)) != nullptr)
        seen.push_back(fh->pPayload[0]);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 20 + 10) << "up to the last complete item";
    fh = r.m_F_p_GetGopNewest();
    ASSERT_NE(fh, nullptr);
    EXPECT_EQ(+fh->stHeader.nTime, 310u);
}

TEST(CShmEncAudio, OversizeFramesAreRefusedAndANeverResetRingGetsHeaders) {
    CShmEncAudio_DUD w(0, 2, 0, true), r(0, 2, 0, false);
    CShmEncAudio::st_AudioInfo* h = w.m_F_p_GetData();
    // Never reset: all zero. The first frame still opens item 0 with a header.
    ASSERT_TRUE(add(w, 50, 10, 7));
    EXPECT_EQ(w.m_F_n_GetNewestGop(), 0);
    EXPECT_EQ(+h->nLastGop, -1);
    EXPECT_EQ(+h->nGopUsed[0], 30u);
    st_FrameHeader fh;
    std::memcpy(&fh, h->byGop[0], sizeof(fh));
    EXPECT_EQ(fh.nLen, 10u);
    EXPECT_EQ(fh.nTime, 50u);
    EXPECT_EQ(r.m_F_p_GetGopNext(true), nullptr);

    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(h), reinterpret_cast<uint8_t*>(h) + 16400);
    EXPECT_FALSE(add(w, 60, 1601, 1));
    EXPECT_FALSE(w.m_F_n_Add(60, nullptr, -1));
    EXPECT_EQ(std::memcmp(before.data(), h, 16400), 0);
    EXPECT_TRUE(add(w, 70, 1600, 2)) << "the largest frame an item holds";
    EXPECT_EQ(+h->nGopUsed[1], 1620u);
}

TEST(CShmEncAudio, DamagedItemsAreNotHandedOut) {
    CShmEncAudio_DUD w(0, 3, 0, true), r(0, 3, 0, false);
    w.m_S_ResetBuf();
    ASSERT_TRUE(add(w, 1, 100, 1));
    ASSERT_TRUE(add(w, 2, 1600, 2));
    CShmEncAudio::st_AudioInfo* h = w.m_F_p_GetData();
    struct Case { const char* what; int32_t last; uint64_t used; uint64_t len; bool ok; };
    const Case cases[] = {
        {"intact", 0, 120, 100, true},
        {"last item out of range", 10, 120, 100, false},
        {"last item far out", -7, 120, 100, false},
        {"used beyond the item", 0, 1621, 100, false},
        {"used below a header", 0, 19, 0, false},
        {"payload longer than used", 0, 120, 101, false},
        {"huge payload length", 0, 120, ~0ull, false},
    };
    for (const Case& c : cases) {
        h->nLastGop = c.last;
        h->nGopUsed[0] = c.used;
        std::memcpy(h->byGop[0], &c.len, 8);
        EXPECT_EQ(r.m_F_p_GetGopNext(true) != nullptr, c.ok) << c.what;
        EXPECT_EQ(r.m_F_p_GetGopNewest() != nullptr, c.ok) << c.what;
    }
}
