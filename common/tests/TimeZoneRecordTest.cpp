// The time-zone record the console and both players write into their shared system records.

#include <common/TimeZoneRecord.h>

#include <gtest/gtest.h>

namespace {

struct ZoneCase {
    const char* zone;
    int bias;
    int daylightBias;
    SYSTEMTIME daylight;   // wMonth, wDayOfWeek, wDay, wHour as Windows rules have them
    SYSTEMTIME standard;
};

SYSTEMTIME rule(uint16_t month, uint16_t week, uint16_t hour) {
    SYSTEMTIME t;
    t.wMonth = month;
    t.wDay = week;
    t.wHour = hour;
    return t;
}

class TimeZoneRecord : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(TimeZoneRecord, GivesTheWindowsRules) {
    const ZoneCase& c = GetParam();
    const QTimeZone zone(c.zone);
    ASSERT_TRUE(zone.isValid()) << c.zone;
    const TIME_ZONE_INFORMATION z = dud::common::timeZoneInformation(zone, 2024);
    EXPECT_EQ(z.Bias, c.bias);
    EXPECT_EQ(z.StandardBias, 0);
    EXPECT_EQ(z.DaylightBias, c.daylightBias);
    for (const auto& [got, want] : {std::pair{z.DaylightDate, c.daylight}, std::pair{z.StandardDate, c.standard}}) {
        EXPECT_EQ(got.wYear, 0);
        EXPECT_EQ(got.wMonth, want.wMonth);
        EXPECT_EQ(got.wDay, want.wDay);
        EXPECT_EQ(got.wHour, want.wHour);
        EXPECT_EQ(got.wDayOfWeek, 0) << "every zone here changes on a Sunday";
    }
    EXPECT_NE(z.StandardName[0], 0);
    EXPECT_EQ(z.StandardName[31], 0);
}

const ZoneCase kZones[] = {
    {"Europe/Berlin", -60, -60, rule(3, 5, 2), rule(10, 5, 3)},
    {"America/New_York", 300, -60, rule(3, 2, 2), rule(11, 1, 2)},
    {"Australia/Sydney", -600, -60, rule(10, 1, 2), rule(4, 1, 3)},
    // Its data calls the winter daylight saving; the record, as Windows has it, the summer.
    {"Europe/Dublin", 0, -60, rule(3, 5, 1), rule(10, 5, 2)},
    {"Asia/Tokyo", -540, 0, {}, {}},
    {"UTC", 0, 0, {}, {}},
};
INSTANTIATE_TEST_SUITE_P(Table, TimeZoneRecord, ::testing::ValuesIn(kZones), [](const auto& info) {
    std::string name = info.param.zone;
    for (char& ch : name)
        if (ch == '/')
            ch = '_';
    return name;
});

} // namespace
