/*
 * Checks how a start text of name=value fields joined by "&" becomes a play request: a mask of 64
 * cameras, a mask of 5 types, start and end in milliseconds, and the choice of the second stream.
 * Table cases share one test body, and the single tests after them cover missing text, defaults,
 * local time, huge numbers and random bytes. Expected values come from two helpers, one for times
 * and one for masks, so a case reads as the fields it should select.
 */
#include "PlayCommandLine.h"

#include <testsupport/TimeZoneKit.h>
#include <oskavel/MyFunc.h>

#include <QDate>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <random>

namespace dud::test {
namespace {

using dud::player::parsePlayCommandLine;
using dud::player::PlayRequest;

// Takes the fields as UTC whatever the zone of the process; the Tokyo test relies on this when it
// compares local 10:00 with hour 1 here.
uint64_t utcMs(int y, int mo, int d, int h, int mi, int s, int ms) {
    uint64_t out = 0;
    MyLib::g_S_ChangeTimeType(systemTime(y, mo, d, h, mi, s, ms), out);
    return out;
}

// Character i stands for index i, so mask(5, {0, 2}) is "10100". Each index must lie below size,
// because the write is unchecked.
std::string mask(size_t size, std::initializer_list<int> ones) {
    std::string m(size, '0');
    for (int i : ones)
        m[size_t(i)] = '1';
    return m;
}

struct UtcCase {
    const char* line;
    std::string cams;
    std::string types;
    uint64_t start;
    uint64_t end;
    bool second;
};

class UtcCommandLine : public ::testing::TestWithParam<UtcCase> {};

TEST_P(UtcCommandLine, GivesMasksTimesAndStream) {
    const UtcCase& c = GetParam();
    PlayRequest r;
    // Stops here on failure, since the comparisons below mean something only for a filled request.
    ASSERT_TRUE(parsePlayCommandLine(c.line, r));
    EXPECT_EQ(r.camMask, c.cams);
    EXPECT_EQ(r.typeMask, c.types);
    EXPECT_EQ(r.start, c.start);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.secondStream, c.second);
}

const std::string allCams(64, '1');

INSTANTIATE_TEST_SUITE_P(
    Table, UtcCommandLine,
    ::testing::Values(
        // Mixed case; the end keeps the default .999 milliseconds.
        UtcCase {"UTC=1&SYear=2020&SMon=1&SDay=2&SHour=3&SMin=4&SSec=5&EYear=2020&EMon=1&EDay=2&EHour=6&EMin=0&ESec=0"
                 "&Cam=0,3&Type=0",
                 mask(64, {0, 3}), "10000", utcMs(2020, 1, 2, 3, 4, 5, 0), utcMs(2020, 1, 2, 6, 0, 0, 999), false},
        // -1 is ignored; an empty type value is all types; unknown fields and "&&" are harmless.
        UtcCase {"utc=1&&syear=2021&smon=5&sday=6&eyear=2021&emon=5&eday=6&cam=-1,5&type=&bogus=7&&secondstream=2",
                 mask(64, {5}), "11111", utcMs(2021, 5, 6, 0, 0, 0, 0), utcMs(2021, 5, 6, 23, 59, 59, 999), true},
        // Out-of-range numbers set nothing; a later field overrides an earlier one.
        UtcCase {"utc=1&syear=2022&smon=3&sday=1&eyear=2022&emon=3&eday=1&cam=64,99,7&cam=63&type=5,9,4",
                 mask(64, {63}), "00001", utcMs(2022, 3, 1, 0, 0, 0, 0), utcMs(2022, 3, 1, 23, 59, 59, 999), false},
        // Dates out of their range roll over: 2020-02-30 is 2020-03-01, hour 25 the next day's 01.
        UtcCase {"utc=1&syear=2020&smon=2&sday=30&shour=25&eyear=2020&emon=13&eday=1&secondstream=0&cam=1,2",
                 mask(64, {1, 2}), "11111", utcMs(2020, 3, 2, 1, 0, 0, 0), utcMs(2021, 1, 1, 23, 59, 59, 999),
                 false},
        // An item that is no number, or one past the int range, selects nothing (not index 0);
        // blanks and a sign may stand before a number, letters after it.
        UtcCase {"utc=1&syear=2022&smon=3&sday=1&eyear=2022&emon=3&eday=1&cam=x,5,4294967296, +7,9z&type=,y,-,2",
                 mask(64, {5, 7, 9}), "00100", utcMs(2022, 3, 1, 0, 0, 0, 0), utcMs(2022, 3, 1, 23, 59, 59, 999),
                 false}),
    [](const ::testing::TestParamInfo<UtcCase>& info) { return "Line" + std::to_string(info.index); });

TEST(PlayCommandLine, EmptyTextLeavesTheRequestAlone) {
    PlayRequest r;
    // A value the parser would never produce, so a request that was cleared or filled with
    // defaults shows up as a difference.
    r.camMask = "keep";
    EXPECT_FALSE(parsePlayCommandLine("", r));
    EXPECT_FALSE(parsePlayCommandLine(nullptr, r));
    EXPECT_EQ(r.camMask, "keep");
}

// With no date fields the day's numbers come from the local calendar, but utc=1 makes them count
// as UTC. The range runs from the first to the last millisecond of that day.
TEST(PlayCommandLine, DefaultsAreTodayAndAllCamerasAndTypes) {
    PlayRequest r;
    ASSERT_TRUE(parsePlayCommandLine("utc=1", r));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(r.camMask, allCams);
    EXPECT_EQ(r.typeMask, "11111");
    EXPECT_EQ(r.start, utcMs(today.year(), today.month(), today.day(), 0, 0, 0, 0));
    EXPECT_EQ(r.end, utcMs(today.year(), today.month(), today.day(), 23, 59, 59, 999));
}

TEST(PlayCommandLine, LocalTimesBecomeUtcKeepingMilliseconds) {
    // A zone without daylight saving so the offset is fixed: nine hours east of UTC.
    setenv("TZ", "Asia/Tokyo", 1);
    // Makes the C library take up the new TZ value before the parser converts anything.
    tzset();
    PlayRequest r;
    // There is no utc field, so the times are local. Start 10:00 less nine hours is 01:00 the same
    // day; end hour 5 is filled up to 05:59:59.999, which falls on the day before at 20:59:59.999.
    ASSERT_TRUE(parsePlayCommandLine("syear=2020&smon=1&sday=2&shour=10&eyear=2020&emon=1&eday=2&ehour=5", r));
    EXPECT_EQ(r.start, utcMs(2020, 1, 2, 1, 0, 0, 0));
    EXPECT_EQ(r.end, utcMs(2020, 1, 1, 20, 59, 59, 999));
}

// Numbers beyond the int range stop at its nearest limit instead of wrapping, and text with no
// leading number gives 0.
TEST(PlayCommandLine, HugeAndNegativeNumbersDoNotCrash) {
    EXPECT_EQ(dud::player::leadingNumber("99999999999999999999"), INT_MAX);
    EXPECT_EQ(dud::player::leadingNumber("-99999999999999999999"), INT_MIN);
    EXPECT_EQ(dud::player::leadingNumber("  -12ab"), -12);
    EXPECT_EQ(dud::player::leadingNumber("x12"), 0);
    PlayRequest r;
    // The oversized camera number must not select a camera, nor keep the valid 2 after it from
    // being read. The odd year and month only have to be accepted.
    ASSERT_TRUE(parsePlayCommandLine("utc=1&syear=-5&smon=99999999999999&cam=99999999999999999999,2", r));
    EXPECT_EQ(r.camMask, mask(64, {2}));
}

TEST(PlayCommandLine, RandomBytesNeverCrash) {
    // The fixed seed gives the same 2000 lines in every run, so a failure can be repeated.
    std::mt19937 rng(49);
    const char alphabet[] = "&=,-0123456789utcsyearmondayhoursecendcamtypeUTCXYZ\x01\xff ";
    for (int round = 0; round < 2000; ++round) {
        std::string line;
        // Length is 1 to 80; an empty line would be refused and fail the assertion below.
        const int len = int(rng() % 80) + 1;
        // Odd rounds draw from the alphabet, which often forms pieces of real fields; even rounds
        // use any byte from 1 to 255. Neither yields a zero, which would cut the line short at
        // c_str().
        for (int i = 0; i < len; ++i)
            line += (round % 2) ? alphabet[rng() % (sizeof(alphabet) - 1)] : char(1 + rng() % 255);
        PlayRequest r;
        ASSERT_TRUE(parsePlayCommandLine(line.c_str(), r));
        ASSERT_EQ(r.camMask.size(), 64u);
        ASSERT_EQ(r.typeMask.size(), 5u);
    }
}

}  // namespace
}  // namespace dud::test
