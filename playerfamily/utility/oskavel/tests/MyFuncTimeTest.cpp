/*
 * Checks the library's time zone conversions against known dates in New York, Tokyo, Berlin and
 * Sydney. One instant goes from UTC to milliseconds and from there to local time; the other
 * direction covers the hour that a clock change repeats, and the hour list of a day covers the
 * change days themselves. New York is built by decoding hexadecimal text, so a fault in the
 * decoder also shows in the conversions that use it. One test changes the process-wide TZ variable
 * and puts it back.
 */
#include <oskavel/MyFunc.h>

#include <testsupport/TimeZoneKit.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace MyLib;

using dud::test::kBerlin;
using dud::test::kSydney;
using dud::test::kTokyo;
using dud::test::systemTime;

namespace {

// New York as the 172 bytes of its record written out in hexadecimal (344 digits).
TIME_ZONE_INFORMATION newYorkFromHex() {
    const std::string noName(128, '0');
    // Numbers are little-endian: 2C010000 is 0x0000012C, 300 minutes west of UTC, and C4FFFFFF is
    // -60. The dates have year 0, which makes them yearly rules: month 11, first Sunday, 02:00 and
    // month 3, second Sunday, 02:00.
    const std::string hex = "2C010000" + noName + "00000B00000001000200000000000000" + "00000000" + noName +
                            "00000300000002000200000000000000" + "C4FFFFFF";
    EXPECT_EQ(hex.size(), 344u);
    TIME_ZONE_INFORMATION z {};
    // The size counts the 172 decoded bytes, not the 344 digits.
    g_S_DecodeMem(hex.c_str(), reinterpret_cast<BYTE*>(&z), sizeof z);
    return z;
}

uint64_t msOf(SYSTEMTIME utc) {
    uint64_t ms = 0;
    g_S_ChangeTimeType(utc, ms);
    return ms;
}

} // namespace

TEST(MyLibTime, HexZoneDecodesToTheRecordItSays) {
    const TIME_ZONE_INFORMATION ny = newYorkFromHex();
    EXPECT_EQ(ny.Bias, 300);
    EXPECT_EQ(ny.StandardDate.wMonth, 11);
    EXPECT_EQ(ny.DaylightDate.wDay, 2);
    EXPECT_EQ(ny.DaylightBias, -60);
}

TEST(MyLibTime, MillisecondsToLocalTimeInRealZones) {
    const uint64_t ms = msOf(systemTime(2024, 7, 1, 12, 0, 0, 250));
    EXPECT_EQ(ms, 1719835200250u);
    const TIME_ZONE_INFORMATION ny = newYorkFromHex();
    struct Case {
        const TIME_ZONE_INFORMATION* zone;
        int hour, day;
    };
    // A null zone means UTC here, unlike in g_S_LocalTimeToSystemTime. From 12:00 UTC, Tokyo adds
    // 9 hours, Berlin 2 and Sydney 10, as July is its winter; New York takes off 300 - 60 = 240
    // minutes and gets 8.
    for (const Case& c : {Case {nullptr, 12, 1}, Case {&kTokyo, 21, 1}, Case {&kBerlin, 14, 1},
                          Case {&kSydney, 22, 1}, Case {&ny, 8, 1}}) {
        SYSTEMTIME t {};
        g_S_ChangeTimeType(ms, t, c.zone);
        EXPECT_EQ(t.wHour, c.hour);
        EXPECT_EQ(t.wDay, c.day);
        EXPECT_EQ(t.wMilliseconds, 250);
        EXPECT_EQ(t.wDayOfWeek, 1);   // a Monday
    }
}

TEST(MyLibTime, LaterFlagPicksTheSecondInstanceOfTheRepeatedHour) {
    const TIME_ZONE_INFORMATION ny = newYorkFromHex();
    // Clocks go back at 02:00 on this day, so 01:30 comes first at UTC-4 (05:30 UTC) and again at
    // UTC-5 (06:30 UTC).
    SYSTEMTIME local = systemTime(2024, 11, 3, 1, 30, 0, 7), utc {};
    g_S_LocalTimeToSystemTime(&ny, &local, &utc, false);
    EXPECT_EQ(utc.wHour, 5);
    g_S_LocalTimeToSystemTime(&ny, &local, &utc, true);
    EXPECT_EQ(utc.wHour, 6);
    EXPECT_EQ(utc.wMilliseconds, 7);
    // Input and output may be one record.
    SYSTEMTIME same = systemTime(2024, 7, 1, 9, 0);
    g_S_LocalTimeToSystemTime(&kTokyo, &same, &same, true);
    EXPECT_EQ(same.wHour, 0);
    g_S_LocalTimeToSystemTime(&kTokyo, nullptr, &same, true);   // nothing
}

TEST(MyLibTime, NullZoneIsThisMachinesZone) {
    const char* old = std::getenv("TZ");
    // Copied, because setenv may invalidate the pointer getenv gave. From here on "old" only tells
    // whether TZ was set at all.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    SYSTEMTIME local = systemTime(2024, 7, 1, 9, 0), utc {};
    g_S_LocalTimeToSystemTime(nullptr, &local, &utc, false);
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(utc.wHour, 0);
    EXPECT_EQ(utc.wDay, 1);
}

TEST(MyLibTime, DayHoursHave23To25HoursInBothHemispheres) {
    const TIME_ZONE_INFORMATION ny = newYorkFromHex();
    struct Case {
        const TIME_ZONE_INFORMATION* zone;
        SYSTEMTIME day;
        size_t hours;
        int twice;     // the hour that occurs twice, -1 none
        int missing;   // the hour that is skipped, -1 none
    };
    // The time 17:05 checks that the record passed in is set back to midnight.
    for (const Case& c : {Case {&kTokyo, systemTime(2024, 3, 31, 17, 5), 24, -1, -1},
                          Case {&kBerlin, systemTime(2024, 3, 31), 23, -1, 2},
                          Case {&kBerlin, systemTime(2024, 10, 27), 25, 2, -1},
                          Case {&kSydney, systemTime(2024, 4, 7), 25, 2, -1},
                          Case {&kSydney, systemTime(2024, 10, 6), 23, -1, 2},
                          Case {&ny, systemTime(2024, 3, 10), 23, -1, 2},
                          Case {&ny, systemTime(2024, 11, 3), 25, 1, -1}}) {
        SCOPED_TRACE(testing::Message() << c.day.wYear << "-" << c.day.wMonth << "-" << c.day.wDay << " bias "
                                        << c.zone->Bias);
        SYSTEMTIME day = c.day;
        std::vector<uint32_t> hours;
        uint64_t start = 0, end = 0;
        g_S_CalDayHours(c.zone, &day, &hours, &start, &end);
        EXPECT_EQ(day.wHour, 0);
        EXPECT_EQ(day.wMinute, 0);
        ASSERT_EQ(hours.size(), c.hours);
        // A 25 hour day spans 90000000 ms, a 23 hour day 82800000.
        EXPECT_EQ(end - start, c.hours * 3600000u);
        EXPECT_EQ(hours.front(), 0u);
        EXPECT_EQ(hours.back(), 23u);
        for (uint32_t h = 0; h < 24; ++h) {
            const auto n = std::count(hours.begin(), hours.end(), h);
            EXPECT_EQ(n, int(h) == c.twice ? 2 : int(h) == c.missing ? 0 : 1) << "hour " << h;
        }
        // The start is the zone's local midnight.
        SYSTEMTIME local {};
        g_S_ChangeTimeType(start, local, c.zone);
        EXPECT_EQ(local.wDay, c.day.wDay);
        EXPECT_EQ(local.wHour, 0);
    }
}
