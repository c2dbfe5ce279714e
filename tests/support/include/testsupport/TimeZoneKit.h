#pragma once
// Dates and time-zone records for the tests of the time conversions: the rules of four real
// zones written out field by field, as the records' comments describe them.

#include <common/WinRecords.h>

#include <cstdint>

namespace dud::test {

inline SYSTEMTIME systemTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME t {};
    t.wYear = uint16_t(y);
    t.wMonth = uint16_t(mo);
    t.wDay = uint16_t(d);
    t.wHour = uint16_t(h);
    t.wMinute = uint16_t(mi);
    t.wSecond = uint16_t(s);
    t.wMilliseconds = uint16_t(ms);
    return t;
}

// A change-over rule: the `nth` `weekday` (0 Sunday) of `month` at `hour`; 5 is the last.
inline SYSTEMTIME zoneRule(int month, int weekday, int nth, int hour) {
    SYSTEMTIME t {};
    t.wMonth = uint16_t(month);
    t.wDayOfWeek = uint16_t(weekday);
    t.wDay = uint16_t(nth);
    t.wHour = uint16_t(hour);
    return t;
}

inline TIME_ZONE_INFORMATION timeZone(int bias, SYSTEMTIME standard, SYSTEMTIME daylight, int daylightBias = -60) {
    TIME_ZONE_INFORMATION z {};
    z.Bias = bias;
    z.StandardDate = standard;
    z.DaylightDate = daylight;
    z.DaylightBias = daylightBias;
    return z;
}

inline const TIME_ZONE_INFORMATION kBerlin = timeZone(-60, zoneRule(10, 0, 5, 3), zoneRule(3, 0, 5, 2));
inline const TIME_ZONE_INFORMATION kNewYork = timeZone(300, zoneRule(11, 0, 1, 2), zoneRule(3, 0, 2, 2));
inline const TIME_ZONE_INFORMATION kSydney = timeZone(-600, zoneRule(4, 0, 1, 3), zoneRule(10, 0, 1, 2));
inline const TIME_ZONE_INFORMATION kTokyo = timeZone(-540, {}, {}, 0); // no daylight saving

} // namespace dud::test
