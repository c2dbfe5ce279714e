/*
 * Pins down the text format of daylight-saving rules and offsets and the filling of the time zone
 * list. Two parameterised suites feed tables of cases to the rule functions: one writes a rule and
 * reads it back, the other gives the reader partial or malformed text. Plain tests cover the
 * offset pair and the combo box. The cases share no state, so they can run in any order.
 */
#include "setup/DateTimeSetting.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <string>

namespace dud::test {
namespace {

using devices::RuleDateTime;

struct RuleCase {
    QDate date;
    QTime time;
    // Serves twice: as the expected output of the writer and then as the input of the reader.
    // Seconds survive the round trip only through the parenthesised part, since 08:05:09 is
    // written as 08:05 before it.
    const char* text;
};

class DaylightRuleWriter : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DaylightRuleWriter, MonthWeekWeekdayTimeThenTheWholeDateAndTime) {
    EXPECT_EQ(devices::daylightRuleText(GetParam().date, GetParam().time), GetParam().text);
    // What is written reads back as the same date and time.
    const RuleDateTime read = devices::readDaylightRule(GetParam().text);
    // The fields are plain numbers, so they are rebuilt into a QDate to compare. A result left at
    // zeros would make an invalid date, which never equals the valid one in the table.
    EXPECT_EQ(QDate(read.year, read.month, read.day), GetParam().date);
    EXPECT_EQ(QTime(read.hour, read.minute, read.second), GetParam().time);
}

// January 2024 starts on a Monday: week = day / 7 + 1, weekday from Monday = 0, a Sunday -1.
INSTANTIATE_TEST_SUITE_P(
    Table, DaylightRuleWriter,
    ::testing::Values(RuleCase{{2024, 1, 1}, {8, 5, 9}, "1.1.0/08:05(2024-01-01 08:05:09)"},
                      RuleCase{{2024, 1, 2}, {0, 0, 0}, "1.1.1/00:00(2024-01-02 00:00:00)"},
                      RuleCase{{2024, 1, 3}, {23, 59, 59}, "1.1.2/23:59(2024-01-03 23:59:59)"},
                      RuleCase{{2024, 1, 4}, {12, 0, 1}, "1.1.3/12:00(2024-01-04 12:00:01)"},
                      RuleCase{{2024, 1, 5}, {1, 2, 3}, "1.1.4/01:02(2024-01-05 01:02:03)"},
                      RuleCase{{2024, 1, 6}, {1, 2, 3}, "1.1.5/01:02(2024-01-06 01:02:03)"},
                      RuleCase{{2024, 1, 7}, {2, 0, 0}, "1.2.-1/02:00(2024-01-07 02:00:00)"},
                      RuleCase{{2024, 1, 13}, {2, 0, 0}, "1.2.5/02:00(2024-01-13 02:00:00)"},
                      RuleCase{{2024, 1, 14}, {2, 0, 0}, "1.3.-1/02:00(2024-01-14 02:00:00)"},
                      RuleCase{{2024, 1, 21}, {2, 0, 0}, "1.4.-1/02:00(2024-01-21 02:00:00)"},
                      RuleCase{{2024, 1, 28}, {2, 0, 0}, "1.5.-1/02:00(2024-01-28 02:00:00)"},
                      RuleCase{{2024, 1, 31}, {2, 0, 0}, "1.5.2/02:00(2024-01-31 02:00:00)"},
                      RuleCase{{2025, 12, 25}, {18, 30, 0}, "12.4.3/18:30(2025-12-25 18:30:00)"}));

struct ReadCase {
    const char* text;
    // Holds raw numbers rather than a QDate, so that results which are no real date can be
    // expected, such as day 0 for "(2024-03)".
    RuleDateTime expected;
};

class DaylightRuleReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DaylightRuleReader, OnlyThePartAfterTheFirstParenthesisCounts) {
    EXPECT_EQ(devices::readDaylightRule(GetParam().text), GetParam().expected) << GetParam().text;
}

// Missing or non-numeric parts come out as 0, and trailing characters end a number, so "12x" gives
// 12. In the last case 12345 is still within the limit and takes one more digit, giving 123456,
// and the 7 is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, DaylightRuleReader,
    ::testing::Values(ReadCase{"3.2.-1/02:00(2024-03-10 02:00:00)", {2024, 3, 10, 2, 0, 0}},
                      // The part before "(" is never read, however it disagrees.
                      ReadCase{"9.9.9/09:09(2023-11-05 03:04:05)", {2023, 11, 5, 3, 4, 5}},
                      ReadCase{"", {}},
                      ReadCase{"3.2.0/02:00", {}},
                      ReadCase{"(2024-03-10)", {2024, 3, 10, 0, 0, 0}},
                      ReadCase{"(2024-03)", {2024, 3, 0, 0, 0, 0}},
                      ReadCase{"( 2024-03-10   04:05 )", {2024, 3, 10, 4, 5, 0}},
                      ReadCase{"(abc-12x-07 1:2:3", {0, 12, 7, 1, 2, 3}},
                      ReadCase{"a(b(2024-01-01 01:01:01)", {0, 1, 1, 1, 1, 1}},
                      // Bare digits only (no sign), and no more once the value passes 99999.
                      ReadCase{"(1234567-+5-0000007 -1:99999:100000)", {123456, 0, 7, 0, 99999, 100000}}));

TEST(DaylightOffset, WrittenAsHoursAndMinutesAndReadAtTheColon) {
    EXPECT_EQ(devices::daylightOffsetText(QTime(1, 30, 59)), "01:30");
    EXPECT_EQ(devices::daylightOffsetText(QTime(0, 0)), "00:00");
    struct Case {
        const char* text;
        int32_t hours;
        int32_t minutes;
    };
    for (const Case& c : {Case{"01:30", 1, 30}, Case{"2", 2, 0}, Case{"", 0, 0}, Case{":45", 0, 45}, Case{"x:y", 0, 0}}) {
        // Starting at -1, a value no case expects, shows that both outputs are written even for
        // empty text.
        int32_t hours = -1;
        int32_t minutes = -1;
        devices::readDaylightOffset(c.text, hours, minutes);
        EXPECT_EQ(hours, c.hours) << c.text;
        EXPECT_EQ(minutes, c.minutes) << c.text;
    }
}

TEST(TimeZones, FortyNineZonesEachWithItsNumberInZoneOrder) {
    // A QComboBox is a widget, so a QApplication must already exist when this runs.
    QComboBox combo;
    devices::addTimeZones(&combo);
    ASSERT_EQ(combo.count(), 49);
    // The stored number equals the row, not the hour offset: GMT is 18 and GMT+08 is 36. Inserting
    // a zone midway would renumber those after it.
    for (int i = 0; i < combo.count(); ++i)
        EXPECT_EQ(combo.itemData(i).toInt(), i);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("GMT-14"));
    EXPECT_EQ(combo.itemText(18), QStringLiteral("GMT (Dublin, Lisbon, London, Reykjavik)"));
    EXPECT_EQ(combo.itemText(36), QStringLiteral("GMT+08 (Beijing, Hong Kong, Shanghai, Singapore, Taipei)"));
    EXPECT_EQ(combo.itemText(48), QStringLiteral("GMT+13:45 (Chatham)"));
}

} // namespace
} // namespace dud::test
