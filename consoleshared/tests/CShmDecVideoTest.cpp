#include <consoleshared/CShmDecVideo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using Info = CShmDecVideo::st_VideoDecInfo;

TEST(CShmDecVideo, NamesSizesAndTheFixedHeader) {
    struct Case { int stream; const char* name; int bytes; };
    const Case cases[] = {{0, "DUD_VDEC_0020050", 7558272}, {1, "DUD_VDEC_0020051", 777600}};
    for (const Case& c : cases) {
        CShmDecVideo_DUD w(2, 5, c.stream, true);
        Info* p = w.m_F_p_GetWriteData();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(w.m_F_s_GetName(), c.name);
        EXPECT_EQ(w.m_F_n_GetMemSize(), c.bytes + 56);
        EXPECT_EQ(w.m_F_n_GetPictureBytes(), c.bytes);
        EXPECT_EQ(p->stBmpInfo.biSize, 40u);
        EXPECT_EQ(p->stBmpInfo.biPlanes, 1);
        EXPECT_EQ(p->stBmpInfo.biBitCount, 12);
        EXPECT_EQ(std::memcmp(&p->stBmpInfo.biCompression, "YV12", 4), 0);
        EXPECT_EQ(w.m_F_p_GetPixels(), reinterpret_cast<uint8_t*>(p) + 48);
    }
    CShmDecVideo_DUD reader(9, 9, 0, false);
    EXPECT_EQ(reader.m_F_p_GetReadData(), nullptr);
    EXPECT_EQ(reader.m_F_n_GetFrameTime(), 0u);
    CShmDecVideo* heap = new CShmDecVideo_DUD(1, 1, 1, true);
    heap->m_S_DeleteSelf(&heap);
    EXPECT_EQ(heap, nullptr);
}

TEST(CShmDecVideo, AReaderBindingDoesNotBlankTheLivePicture) {
    CShmDecVideo_DUD w(0, 0, 1, true);
    Info* p = w.m_F_p_GetWriteData();
    p->stBmpInfo.biWidth = 720;
    p->stBmpInfo.biHeight = 480;
    p->stBmpInfo.biSizeImage = 720 * 480 * 3 / 2;
    std::memset(w.m_F_p_GetPixels(), 0x80, 720 * 480 * 3 / 2);
    w.m_S_PublishFrameTime(12345);

    CShmDecVideo_DUD tile(0, 0, 1, false);
    ASSERT_NE(tile.m_F_p_GetReadData(), nullptr);
    EXPECT_EQ(tile.m_F_n_GetFrameTime(), 12345u);
    EXPECT_EQ(tile.m_F_p_GetReadData()->stBmpInfo.biWidth, 720);
    EXPECT_EQ(tile.m_F_p_GetPixels()[1000], 0x80);

    // The writer binding again (a restarted decoder) does clear it.
    CShmDecVideo_DUD again(0, 0, 1, true);
    EXPECT_EQ(tile.m_F_n_GetFrameTime(), 0u);
    EXPECT_EQ(tile.m_F_p_GetReadData()->stBmpInfo.biWidth, 0);
    EXPECT_EQ(tile.m_F_p_GetPixels()[1000], 0);
    EXPECT_EQ(tile.m_F_p_GetReadData()->stBmpInfo.biSize, 40u);
}

TEST(CShmDecVideo, PictureSizesAreCheckedAgainstTheBuffer) {
    CShmDecVideo_DUD w(0, 1, 1, true), r(0, 1, 1, false);  // 777,600 picture bytes
    struct Case { int32_t width, height; uint32_t image; bool ok; };
    const Case cases[] = {
        {0, 0, 0, true},             // nothing decoded yet
        {720, 720, 777600, true},    // exactly the buffer
        {720, 721, 777600, false},
        {720, 480, 777601, false},
        {-720, 480, 0, false},
        {720, -480, 0, false},
        {0x7FFFFFFF, 0x7FFFFFFF, 0, false},
        {1, 0x7FFFFFFF, 0, false},
    };
    for (const Case& c : cases) {
        Info* p = w.m_F_p_GetWriteData();
        p->stBmpInfo.biWidth = c.width;
        p->stBmpInfo.biHeight = c.height;
        p->stBmpInfo.biSizeImage = c.image;
        EXPECT_EQ(r.m_F_p_GetReadData() != nullptr, c.ok) << c.width << "x" << c.height << " " << c.image;
    }
}

// A decoder switching a picture between two sizes, each picture's pixels stamped with a value of
// its own size, against a reader on another thread: every copy the reader calls whole holds one
// picture, its header the same 40 bytes as one the writer wrote and its pixels all that
// picture's stamp.
TEST(CShmDecVideo, APictureRewrittenWhileReadIsCopiedWhole) {
    constexpr int kReads = 200'000;
    CShmDecVideo_DUD w(0, 2, 1, true), r(0, 2, 1, false);
    Info* p = w.m_F_p_GetWriteData();
    ASSERT_NE(p, nullptr);
    BITMAPINFOHEADER sizes[2];
    for (int i = 0; i < 2; ++i) {
        sizes[i] = p->stBmpInfo;
        sizes[i].biWidth = i ? 64 : 32;
        sizes[i].biHeight = i ? 48 : 24;
        sizes[i].biSizeImage = uint32_t(sizes[i].biWidth * sizes[i].biHeight * 3 / 2);
    }
    const auto stamp = [](const BITMAPINFOHEADER& h) { return uint8_t(h.biWidth); };
    std::atomic<bool> stop {false};
    std::thread decoder([&] {
        for (uint64_t k = 1; !stop.load(std::memory_order_relaxed); ++k) {
            const BITMAPINFOHEADER& h = sizes[k % 2];
            w.m_S_BeginPicture();
            CShmDecVideo::s_S_WriteHeader(*p, h);
            std::memset(w.m_F_p_GetPixels(), stamp(h), h.biSizeImage);
            w.m_S_PublishFrameTime(1000 + k);
        }
    });
    int whole = 0, torn = 0;
    dud::common::PictureCopy copy;
    for (int i = 0; i < kReads && torn < 10; ++i) {
        if (dud::common::copyPicture(r.m_F_o_Live(), copy) != dud::common::PictureRead::Whole)
            continue;
        const BITMAPINFOHEADER& h = copy.header;
        const std::vector<uint8_t>& pixels = copy.pixels;
        ++whole;
        const bool known = std::memcmp(&h, &sizes[0], sizeof h) == 0 || std::memcmp(&h, &sizes[1], sizeof h) == 0;
        const bool stamped = pixels.size() == h.biSizeImage &&
                             std::all_of(pixels.begin(), pixels.end(), [&](uint8_t b) { return b == stamp(h); });
        if (!known || !stamped)
            ++torn;
    }
    stop.store(true);
    decoder.join();
    EXPECT_EQ(torn, 0) << "of " << whole << " whole copies";
    EXPECT_GT(whole, 0);
}
