// When stored parameter sets go in front of a frame.

#include "H264AnnexB.h"

#include <gtest/gtest.h>

using namespace dud::murrowell::internal;

// The unit type is the low five bits of the byte after the start code: 0x65 gives 5 (IDR slice),
// 0x41 gives 1 (other slice), 0x67 gives 7 (SPS). The first slice settles the answer, and an SPS
// ahead of it makes it false.
TEST(H264AnnexBTest, IdrWithoutSpsIsFoundInTheFirstSlice) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"idr", {0, 0, 0, 1, 0x65, 0x88}, true},
        {"three-byte start code", {0, 0, 1, 0x65, 0x88}, true},
        {"aud and sei first", {0, 0, 0, 1, 0x09, 0xf0, 0, 0, 1, 0x06, 5, 0, 0, 1, 0x65, 0x88}, true},
        {"sps in front", {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xce, 0, 0, 1, 0x65}, false},
        {"p slice", {0, 0, 0, 1, 0x41, 0x9a}, false},
        {"idr after a p slice does not count", {0, 0, 1, 0x41, 0x9a, 0, 0, 1, 0x65}, false},
        {"bare idr nal", {0x65, 0x88, 0x84}, true},
        {"bare p nal", {0x41, 0x9a}, false},
        {"only a start code", {0, 0, 1}, false},
        {"zeros", {0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h264IdrWithoutSps(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
    // No data at all is a plain false, with no byte read through the null pointer.
    EXPECT_FALSE(h264IdrWithoutSps(nullptr, 0));
}

TEST(H264AnnexBTest, AppendPutsAStartCodeWhereNoneIs) {
    std::vector<uint8_t> out;
    const uint8_t bare[] = {0x67, 0x42};
    const uint8_t coded[] = {0, 0, 1, 0x68, 0xce};
    // The bare unit gets a four-byte start code; the coded one keeps its three-byte code. Both
    // calls add to the end of the same buffer, giving 6 + 5 = 11 bytes.
    h264AppendAnnexB(out, bare, sizeof bare);
    h264AppendAnnexB(out, coded, sizeof coded);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xce}));
}
