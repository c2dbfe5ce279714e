// Pictures from callers are checked before a byte is read, and calls with a handle that is not
// a live dialog do nothing.

#include "SearchSupport.h"

#include <fennick/SmartSearch.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace dud::test {
namespace {

using dud::fennick::acceptableHeader;
using dud::fennick::SearchPicture;

// The size is taken as given and not worked out from width and height, so that a case can state
// one that does not fit.
BITMAPINFOHEADER headerOf(int32_t w, int32_t h, uint32_t size) {
    BITMAPINFOHEADER b;
    b.biWidth = w;
    b.biHeight = h;
    b.biBitCount = 12;
    b.biCompression = FOURCC_YV12;
    b.biSizeImage = size;
    return b;
}

// The ok field is the expected answer both of the header check alone and of a full assign().
struct HeaderCase {
    const char* name;
    int32_t w, h;
    uint32_t size;
    bool ok;
};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, OnlyConsistentHeadersAreRead) {
    const HeaderCase& c = GetParam();
    EXPECT_EQ(acceptableHeader(headerOf(c.w, c.h, c.size)), c.ok);
    // A refused header leaves only the time; nothing is read from the (short) pixel buffer.
    SearchPictureHeader head;
    head.bmi = headerOf(c.w, c.h, c.size);
    head.extra = 0xA5A5A5A5u;
    // A refused case gets only 16 bytes, however much its header claims. Copying before checking
    // would run past this allocation, which a memory checker can catch.
    const size_t room = c.ok ? c.size : 16;
    auto pixels = std::make_unique<uint8_t[]>(room);
    std::memset(pixels.get(), 7, room);
    SearchPicture picture;
    EXPECT_EQ(picture.assign(1234, &head, pixels.get()), c.ok);
    EXPECT_EQ(picture.time, 1234u);
    EXPECT_EQ(picture.hasPicture(), c.ok);
    if (c.ok) {
        EXPECT_EQ(picture.header.extra, 0xA5A5A5A5u) << "the trailing value is kept";
        EXPECT_EQ(picture.pixels.size(), size_t(c.size));
        // The buffer was filled with 7, so the last byte shows that the copy reached the end.
        EXPECT_EQ(picture.pixels.back(), 7);
    }
}

// The cases sit on both sides of each limit. 320 x 240 needs 76800 + 2 * 19200 = 115200 bytes; up
// to 4096 more is accepted, one more is not. Odd sizes round the chroma planes up: 321 x 241 needs
// 77361 + 2 * 19481 = 116323. 2592 x 1944 is still accepted, a width of 2594 is not. In the
// overflow case 0x10000 * 0x10000 is 2^32, which would wrap to 0 in 32-bit arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderTest,
    ::testing::Values(HeaderCase {"Exact", 320, 240, 115200, true},
                      HeaderCase {"OddSize", 321, 241, 321 * 241 + 2 * 161 * 121, true},
                      HeaderCase {"WithSlack", 320, 240, 115200 + 4096, true},
                      HeaderCase {"BeyondSlack", 320, 240, 115200 + 4097, false},
                      HeaderCase {"TooSmall", 320, 240, 115199, false},
                      HeaderCase {"LumaOnly", 320, 240, 76800, false},
                      HeaderCase {"ZeroWidth", 0, 240, 115200, false},
                      HeaderCase {"NegativeHeight", 320, -240, 115200, false},
                      HeaderCase {"Largest", 2592, 1944, 2592 * 1944 * 3 / 2, true},
                      HeaderCase {"TooLarge", 2594, 1944, 2594 * 1944 * 3 / 2, false},
                      HeaderCase {"Overflow", 0x10000, 0x10000, 0xFFFFFFFFu, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses one picture throughout: the first assign() succeeds, so the later failures show that old
// pixels and header are dropped instead of staying behind under a new time.
TEST(SearchPictureTest, MissingPointersKeepTheTimeOnly) {
    SearchPictureHeader head;
    head.bmi = headerOf(2, 2, 6);
    const uint8_t pixels[6] = {};
    SearchPicture picture;
    ASSERT_TRUE(picture.assign(1, &head, pixels));
    EXPECT_FALSE(picture.assign(2, nullptr, pixels));
    EXPECT_EQ(picture.time, 2u);
    EXPECT_FALSE(picture.hasPicture());
    EXPECT_EQ(picture.header.bmi.biSizeImage, 0u);
    EXPECT_FALSE(picture.assign(3, &head, nullptr));
}

TEST(SmartSearchHandleTest, StaleOrForeignHandlesDoNothing) {
    int notADialog = 0;
    // Two kinds of bad handle: null, and a valid address that was never registered. The second
    // shows that the lookup goes by registration, since a null test alone would let it through to
    // the cast.
    for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(&notADialog)}) {
        SearchPictureHeader head;
        head.bmi = headerOf(2, 2, 6);
        const uint8_t pixels[6] = {};
        gLib_S_SetPicture(handle, 0, 1, &head, pixels);
        // Calls with a return value fall back to 0, false or null, so a caller must test the time
        // array before reading it.
        EXPECT_EQ(gLib_F_n_GetCamID(handle), 0);
        EXPECT_FALSE(gLib_F_b_FastSecSearch(handle));
        EXPECT_EQ(gLib_F_p_GetTimeArray(handle), nullptr);
        gLib_S_SetImage(handle, head.bmi, pixels, 1, true);
        EXPECT_FALSE(gLib_F_b_Detect(handle, pixels, head.bmi, 1));
        gLib_S_Pause(handle);
        gLib_S_Stop(handle);
        EXPECT_EQ(gLib_F_n_GetIntervalTime(handle), 0);
        EXPECT_FALSE(gLib_F_b_Find(handle));
    }
}

} // namespace
} // namespace dud::test
