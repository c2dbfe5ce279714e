/*
 * Checks the blocks that the console player's slots share. Objects bound to the same slot number
 * see the same memory, and a bind without create finds a block only after another object has made
 * it. The fixture drops the blocks before each case, so what one case leaves behind cannot satisfy
 * the next. The other checks pin where pixels and text lie inside a block, compare the console
 * names with the player library's types at compile time, and match a recording's file info with
 * its checksum.
 */
#include <dovrakin/CPlayback.h>
#include <dovrakin/CShmPlayback.h>
#include <dovrakin/RemoteRecordings.h>

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace dud::test {
namespace {

// Each case starts with every block unmade, as a new process does.
class PlaybackSlots : public ::testing::Test {
protected:
    void SetUp() override { dud::dovrakin::forgetPlaybackBlocks(); }
};

TEST_F(PlaybackSlots, BindingWithoutCreateFindsNothingUntilTheBlockIsMade) {
    CShmPlaybackCamInfo reader;
    // The second argument asks for the block to be made. Without it a bind to an unmade slot
    // returns 0 and the data pointer stays null.
    EXPECT_EQ(reader.m_F_n_Init(3, false), 0);
    EXPECT_EQ(reader.m_F_p_GetData(), nullptr);

    CShmPlaybackCamInfo writer;
    ASSERT_EQ(writer.m_F_n_Init(3, true), 1);
    ASSERT_NE(writer.m_F_p_GetData(), nullptr);
    EXPECT_EQ(writer.m_F_p_GetData()->nPort, 0);
    EXPECT_EQ(writer.m_F_p_GetData()->szAddress[0], '\0');

    // A failed bind does not spoil the object: the same reader may try again.
    EXPECT_EQ(reader.m_F_n_Init(3, false), 1);
    EXPECT_EQ(reader.m_F_p_GetData(), writer.m_F_p_GetData());
}

TEST_F(PlaybackSlots, SlotsAreSeparateAndOutOfRangeIsRefused) {
    CShmPlaybackCamInfo a, b, bad;
    ASSERT_EQ(a.m_F_n_Init(0, true), 1);
    // 0 and 15 are the two ends of the range; 16 and -1 are the nearest numbers outside it and are
    // refused even with create.
    ASSERT_EQ(b.m_F_n_Init(15, true), 1);
    EXPECT_NE(a.m_F_p_GetData(), b.m_F_p_GetData());
    std::strcpy(a.m_F_p_GetData()->szAddress, "127.0.0.1");
    EXPECT_EQ(b.m_F_p_GetData()->szAddress[0], '\0');
    EXPECT_EQ(bad.m_F_n_Init(16, true), 0);
    EXPECT_EQ(bad.m_F_n_Init(-1, true), 0);
    EXPECT_EQ(bad.m_F_p_GetData(), nullptr);

    // A later bind of a used slot, even with create, keeps what is there.
    CShmPlaybackCamInfo again;
    ASSERT_EQ(again.m_F_n_Init(0, true), 1);
    EXPECT_STREQ(again.m_F_p_GetData()->szAddress, "127.0.0.1");
}

TEST_F(PlaybackSlots, VideoSlotHoldsTheLargestPictureAndTellsWhenOneIsThere) {
    CShmPlaybackCamVideo video;
    EXPECT_EQ(video.m_F_p_GetPixels(), nullptr);
    EXPECT_FALSE(video.m_F_b_HasPicture());
    ASSERT_EQ(video.m_F_n_Init(7, true), 1);
    uint8_t* pixels = video.m_F_p_GetPixels();
    ASSERT_NE(pixels, nullptr);
    // The pixels follow a 48-byte header in the same block.
    EXPECT_EQ(pixels - reinterpret_cast<uint8_t*>(video.m_F_p_GetData()), 48);
    pixels[0] = 1;
    pixels[CShmPlaybackCamVideo::vs_nPictureBytes - 1] = 2;   // the sanitizer build checks the room
    EXPECT_FALSE(video.m_F_b_HasPicture());
    // Written pixels alone are no picture. Time, width and height must all be set, so the answer
    // turns only with the height.
    video.m_F_p_GetData()->nFrameTime = 1000;
    video.m_F_p_GetData()->stBmpInfo.biWidth = 320;
    EXPECT_FALSE(video.m_F_b_HasPicture());
    video.m_F_p_GetData()->stBmpInfo.biHeight = 240;
    EXPECT_TRUE(video.m_F_b_HasPicture());
}

TEST_F(PlaybackSlots, TextAndAudioBlocks) {
    CShmPlaybackCamText text;
    ASSERT_EQ(text.m_F_n_Init(2, true), 1);
    text.m_F_p_GetData()->szText.set(u"POS line 1");
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.m_F_p_GetData());
    // The text starts at byte 16 as UTF-16 with the low byte first, so 'P' is followed by a zero.
    EXPECT_EQ(bytes[16], 'P');
    EXPECT_EQ(bytes[17], 0);

    CShmPlaybackAudio first, second;
    EXPECT_EQ(second.m_F_n_Init(false), 0);
    ASSERT_EQ(first.m_F_n_Init(true), 1);
    ASSERT_EQ(second.m_F_n_Init(false), 1);
    EXPECT_EQ(first.m_F_p_GetData(), second.m_F_p_GetData());
}

// The console family's names are the player family's classes, not copies.
static_assert(std::is_same_v<CRPBProc, MyLib::CRPBProc>);
static_assert(std::is_same_v<CRecordProfile, MyLib::CRecordProfile>);
static_assert(std::is_same_v<CLoadDataByFile::st_PB_SearchInfo, MyDef::st_PB_SearchInfo>);

TEST(RecordingFileBlock, ChecksumMadeHereIsAcceptedByTheRecordingReader) {
    CRecFunc::st_FileInfo info = CRecFunc::s_F_o_MakeFileInfo(1, "RecordDat");
    EXPECT_EQ(info.nVersion, 1);
    EXPECT_STREQ(info.szName, "RecordDat");
    EXPECT_TRUE(CRecFunc::s_F_b_ChkFileInfo(&info, "RecordDat"));
    EXPECT_FALSE(CRecFunc::s_F_b_ChkFileInfo(&info, "RecordImg"));
    // The version changes while the checksum stays as made, so the two no longer agree.
    ++info.nVersion;
    EXPECT_FALSE(CRecFunc::s_F_b_ChkFileInfo(&info, "RecordDat"));
}

} // namespace
} // namespace dud::test
