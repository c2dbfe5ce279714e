#include <consoleshared/CShmDecVideo.h>

#include <gtest/gtest.h>

#include <cstring>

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
