#include <common/CSFunc.h>

#include <testsupport/TimeZoneKit.h>

#include <gtest/gtest.h>

#include <chrono>

using dud::test::kBerlin;
using dud::test::kNewYork;
using dud::test::kSydney;
using dud::test::kTokyo;
using dud::test::systemTime;

namespace {

uint64_t msOf(const SYSTEMTIME& t) {
    uint64_t ms = 0;
    CSFunc::s_S_ChangeTimeType(t, ms);
    return ms;
}

bool sameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

std::string show(const SYSTEMTIME& t) {
    char b[64];
    snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond, t.wMilliseconds);
    return b;
}

} // namespace

TEST(CSFuncTime, CurrentTimeIsUtcMilliseconds) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    const uint64_t ours = CSFunc::s_F_n_GetCurTm();
    EXPECT_LE(static_cast<int64_t>(ours) - now, 1000);
    EXPECT_GE(static_cast<int64_t>(ours) - now, -1000);
    EXPECT_EQ(msOf(systemTime(2014, 9, 2, 9, 45, 16, 250)), 1409651116250u);
}

TEST(CSFuncTime, MillisecondsAndSystemTimeRoundTripWithWeekday) {
    struct Case { SYSTEMTIME t; uint64_t ms; int weekday; };
    const Case cases[] = {
        {systemTime(1970, 1, 1), 0, 4},
        {systemTime(2014, 9, 2, 9, 45, 16, 250), 1409651116250u, 2},
        {systemTime(2000, 2, 29, 23, 59, 59, 999), 951868799999u, 2},
        {systemTime(2038, 1, 19, 3, 14, 8), 2147483648000u, 2},
        {systemTime(2100, 3, 1), 4107542400000u, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(msOf(c.t), c.ms) << show(c.t);
        SYSTEMTIME back;
        CSFunc::s_S_ChangeTimeType(c.ms, back, nullptr);
        EXPECT_TRUE(sameTime(back, c.t)) << show(back);
        EXPECT_EQ(back.wDayOfWeek, c.weekday) << show(c.t);
    }
}

TEST(CSFuncTime, UtcToLocalFollowsTheRecordsDaylightRules) {
    struct Case { const TIME_ZONE_INFORMATION* z; SYSTEMTIME utc; SYSTEMTIME local; };
    const Case cases[] = {
        {&kBerlin, systemTime(2023, 3, 26, 0, 59, 59), systemTime(2023, 3, 26, 1, 59, 59)},
        {&kBerlin, systemTime(2023, 3, 26, 1, 0, 0), systemTime(2023, 3, 26, 3, 0, 0)},
        {&kBerlin, systemTime(2023, 10, 29, 0, 59, 0), systemTime(2023, 10, 29, 2, 59, 0)},
        {&kBerlin, systemTime(2023, 10, 29, 1, 0, 0), systemTime(2023, 10, 29, 2, 0, 0)},
        {&kBerlin, systemTime(2023, 12, 31, 23, 30), systemTime(2024, 1, 1, 0, 30)},
        {&kNewYork, systemTime(2023, 3, 12, 6, 59), systemTime(2023, 3, 12, 1, 59)},
        {&kNewYork, systemTime(2023, 3, 12, 7, 0), systemTime(2023, 3, 12, 3, 0)},
        {&kNewYork, systemTime(2023, 11, 5, 5, 59), systemTime(2023, 11, 5, 1, 59)},
        {&kNewYork, systemTime(2023, 11, 5, 6, 0), systemTime(2023, 11, 5, 1, 0)},
        {&kSydney, systemTime(2023, 1, 15), systemTime(2023, 1, 15, 11)},
        {&kSydney, systemTime(2023, 6, 15), systemTime(2023, 6, 15, 10)},
        {&kSydney, systemTime(2023, 4, 1, 15, 59), systemTime(2023, 4, 2, 2, 59)},
        {&kSydney, systemTime(2023, 4, 1, 16, 0), systemTime(2023, 4, 2, 2, 0)},
        {&kSydney, systemTime(2023, 9, 30, 16, 0), systemTime(2023, 10, 1, 3, 0)},
        {&kTokyo, systemTime(2023, 7, 1, 20), systemTime(2023, 7, 2, 5)},
    };
    for (const Case& c : cases) {
        SYSTEMTIME utc = c.utc, local;
        utc.wMilliseconds = 321;
        CSFunc::s_S_SystemTimeToLocalTime(c.z, &utc, &local);
        SYSTEMTIME want = c.local;
        want.wMilliseconds = 321;
        EXPECT_TRUE(sameTime(local, want)) << show(c.utc) << " -> " << show(local);

        SYSTEMTIME viaMs;
        CSFunc::s_S_ChangeTimeType(msOf(utc), viaMs, c.z);
        EXPECT_TRUE(sameTime(viaMs, want)) << show(c.utc) << " -> " << show(viaMs);
    }
    SYSTEMTIME untouched = systemTime(2001, 1, 1);
    CSFunc::s_S_SystemTimeToLocalTime(&kBerlin, nullptr, &untouched);
    EXPECT_EQ(untouched.wYear, 2001);
}

TEST(CSFuncTime, LocalToUtcPicksTheFirstOrTheLaterInstantOfTheRepeatedHour) {
    struct Case { const TIME_ZONE_INFORMATION* z; SYSTEMTIME local; SYSTEMTIME first; SYSTEMTIME later; };
    const Case cases[] = {
        {&kBerlin, systemTime(2023, 10, 29, 2, 30), systemTime(2023, 10, 29, 0, 30), systemTime(2023, 10, 29, 1, 30)},
        {&kBerlin, systemTime(2023, 10, 29, 3, 30), systemTime(2023, 10, 29, 2, 30), systemTime(2023, 10, 29, 2, 30)},
        {&kBerlin, systemTime(2023, 7, 1, 12, 0), systemTime(2023, 7, 1, 10, 0), systemTime(2023, 7, 1, 10, 0)},
        {&kNewYork, systemTime(2023, 11, 5, 1, 15), systemTime(2023, 11, 5, 5, 15), systemTime(2023, 11, 5, 6, 15)},
        {&kSydney, systemTime(2023, 4, 2, 2, 45), systemTime(2023, 4, 1, 15, 45), systemTime(2023, 4, 1, 16, 45)},
        {&kTokyo, systemTime(2023, 7, 2, 5), systemTime(2023, 7, 1, 20), systemTime(2023, 7, 1, 20)},
    };
    for (const Case& c : cases) {
        for (bool later : {false, true}) {
            SYSTEMTIME local = c.local, utc;
            local.wMilliseconds = 77;
            CSFunc::s_S_LocalTimeToSystemTime(c.z, &local, &utc, later);
            SYSTEMTIME want = later ? c.later : c.first;
            want.wMilliseconds = 77;
            EXPECT_TRUE(sameTime(utc, want)) << show(c.local) << (later ? " later " : " first ") << show(utc);
        }
    }
}

TEST(CSFuncTime, DayHoursAcrossDaylightChanges) {
    struct Case {
        const TIME_ZONE_INFORMATION* z;
        SYSTEMTIME day;
        std::vector<uint32_t> hours;
        SYSTEMTIME startUtc;
        int lengthHours;
    };
    auto range = [](std::initializer_list<std::pair<uint32_t, uint32_t>> parts) {
        std::vector<uint32_t> v;
        for (auto [from, to] : parts)
            for (uint32_t h = from; h <= to; ++h)
                v.push_back(h);
        return v;
    };
    const Case cases[] = {
        {&kBerlin, systemTime(2023, 3, 26, 13, 14, 15, 16), range({{0, 1}, {3, 23}}), systemTime(2023, 3, 25, 23), 23},
        {&kBerlin, systemTime(2023, 10, 29), range({{0, 2}, {2, 23}}), systemTime(2023, 10, 28, 22), 25},
        {&kBerlin, systemTime(2023, 6, 15), range({{0, 23}}), systemTime(2023, 6, 14, 22), 24},
        {&kNewYork, systemTime(2023, 3, 12), range({{0, 1}, {3, 23}}), systemTime(2023, 3, 12, 5), 23},
        {&kNewYork, systemTime(2023, 11, 5), range({{0, 1}, {1, 23}}), systemTime(2023, 11, 5, 4), 25},
        {&kSydney, systemTime(2023, 4, 2), range({{0, 2}, {2, 23}}), systemTime(2023, 4, 1, 13), 25},
        {&kSydney, systemTime(2023, 10, 1), range({{0, 1}, {3, 23}}), systemTime(2023, 9, 30, 14), 23},
        {&kTokyo, systemTime(2023, 10, 29), range({{0, 23}}), systemTime(2023, 10, 28, 15), 24},
    };
    for (const Case& c : cases) {
        SYSTEMTIME day = c.day;
        std::vector<uint32_t> hours;
        uint64_t start = 1, end = 1;
        CSFunc::s_S_CalDayHours(c.z, &day, &hours, &start, &end);
        EXPECT_EQ(hours, c.hours) << show(c.day);
        EXPECT_EQ(start, msOf(c.startUtc)) << show(c.day);
        EXPECT_EQ(end, start + uint64_t(c.lengthHours) * 3'600'000) << show(c.day);
        EXPECT_EQ(day.wHour + day.wMinute + day.wSecond + day.wMilliseconds, 0);
    }
    SYSTEMTIME day = systemTime(2023, 6, 15);
    uint64_t start = 0;
    CSFunc::s_S_CalDayHours(&kBerlin, &day, nullptr, &start, nullptr);   // optional outputs
    EXPECT_EQ(start, msOf(systemTime(2023, 6, 14, 22)));
}
