/*
 * Pins the binary layout of the fisheye record by copying raw bytes over it and reading fields
 * back, and checks which modes ask for dewarping.
 */
#include <brasko/CAM_FISHEYE_INFO_S.h>

#include <gtest/gtest.h>

#include <cstring>

using Yqx_Def::CAM_FISHEYE_INFO_S;

// The record as another program writes it: 44 little-endian bytes at the documented offsets.
TEST(FisheyeRecord, FieldsSitAtTheirOffsets) {
    unsigned char bytes[44] {};
    const int32_t ints[4] = {6, 5, -3, 1};
    std::memcpy(bytes, ints, sizeof ints);
    const float floats[7] = {0.5f, 0.25f, 1.0f, 2.0f, 3.0f, 4.0f, 0.3f};
    // The four integers fill bytes 0 to 15, so the seven floats start at 16 and end the record at
    // 44.
    std::memcpy(bytes + 16, floats, sizeof floats);
    CAM_FISHEYE_INFO_S info;
    std::memcpy(&info, bytes, sizeof info);
    EXPECT_EQ(info.mode, 6);
    EXPECT_EQ(info.panStepX, 5);
    EXPECT_EQ(info.panStepY, -3);
    EXPECT_EQ(info.reset, 1);
    EXPECT_FLOAT_EQ(info.CenterX, 0.5f);
    EXPECT_FLOAT_EQ(info.CenterY, 0.25f);
    EXPECT_FLOAT_EQ(info.P1, 1.0f);
    EXPECT_FLOAT_EQ(info.P4, 4.0f);
    EXPECT_FLOAT_EQ(info.zoomStep, 0.3f);
}

TEST(FisheyeRecord, OnlyModeZeroAsksForNoDewarping) {
    // Empty braces zero the record, so mode starts at 0.
    CAM_FISHEYE_INFO_S info {};
    EXPECT_FALSE(Yqx_Def::isDewarpMode(info));
    info.mode = Yqx_Def::kFisheyeModePlayer;
    EXPECT_TRUE(Yqx_Def::isDewarpMode(info));
}
