// UTC milliseconds, SYSTEMTIME and the rules of a TIME_ZONE_INFORMATION record, computed from the
// record alone so that a recorder's zone gives the same answers on any machine.
#include <common/CSFunc.h>

#include <platform/WallClock.h>

#include <time.h>

namespace {

constexpr int64_t kMsPerMinute = 60'000;
constexpr int64_t kMsPerHour = 3'600'000;
constexpr int64_t kMsPerDay = 86'400'000;

int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

int64_t toMs(const SYSTEMTIME& t) {
    return daysFromCivil(t.wYear, t.wMonth, t.wDay) * kMsPerDay + t.wHour * kMsPerHour +
           t.wMinute * kMsPerMinute + t.wSecond * 1000 + t.wMilliseconds;
}

SYSTEMTIME fromMs(int64_t ms) {
    const int64_t days = floorDiv(ms, kMsPerDay);
    const int64_t inDay = ms - days * kMsPerDay;
    int64_t y, m, d;
    civilFromDays(days, y, m, d);
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(m);
    t.wDay = static_cast<uint16_t>(d);
    t.wDayOfWeek = static_cast<uint16_t>(((days % 7) + 11) % 7);   // 1970-01-01 was a Thursday
    t.wHour = static_cast<uint16_t>(inDay / kMsPerHour);
    t.wMinute = static_cast<uint16_t>(inDay / kMsPerMinute % 60);
    t.wSecond = static_cast<uint16_t>(inDay / 1000 % 60);
    t.wMilliseconds = static_cast<uint16_t>(inDay % 1000);
    return t;
}

bool hasDaylight(const TIME_ZONE_INFORMATION& z) {
    return z.DaylightDate.wMonth != 0 && z.StandardDate.wMonth != 0;
}

// The wall-clock instant (as if UTC) of a transition in `year`: "the wDay-th wDayOfWeek of
// wMonth" (5: the last) when wYear is 0, else the date as written.
int64_t transitionMs(const SYSTEMTIME& rule, int64_t year) {
    const int64_t timeOfDay = rule.wHour * kMsPerHour + rule.wMinute * kMsPerMinute +
                              rule.wSecond * 1000 + rule.wMilliseconds;
    if (rule.wYear != 0)
        return daysFromCivil(rule.wYear, rule.wMonth, rule.wDay) * kMsPerDay + timeOfDay;
    const int64_t month = rule.wMonth;
    const int64_t first = daysFromCivil(year, month, 1);
    const int64_t firstDow = ((first % 7) + 11) % 7;
    int64_t day = 1 + ((rule.wDayOfWeek % 7) - firstDow + 7) % 7;
    day += 7 * ((rule.wDay < 1 ? 1 : (rule.wDay > 5 ? 5 : rule.wDay)) - 1);
    const int64_t daysInMonth = daysFromCivil(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1) - first;
    while (day > daysInMonth)
        day -= 7;
    return (first + day - 1) * kMsPerDay + timeOfDay;
}

int64_t yearOf(int64_t ms) {
    int64_t y, m, d;
    civilFromDays(floorDiv(ms, kMsPerDay), y, m, d);
    return y;
}

bool daylightBetween(int64_t t, int64_t start, int64_t end) {
    return start < end ? (t >= start && t < end) : (t >= start || t < end);
}

int64_t utcToLocal(const TIME_ZONE_INFORMATION& z, int64_t utc) {
    const int64_t standardOffset = (z.Bias + z.StandardBias) * kMsPerMinute;
    if (!hasDaylight(z))
        return utc - standardOffset;
    const int64_t daylightOffset = (z.Bias + z.DaylightBias) * kMsPerMinute;
    const int64_t year = yearOf(utc - standardOffset);
    // Daylight time begins at a standard-time wall clock and ends at a daylight-time one.
    const int64_t start = transitionMs(z.DaylightDate, year) + standardOffset;
    const int64_t end = transitionMs(z.StandardDate, year) + daylightOffset;
    return utc - (daylightBetween(utc, start, end) ? daylightOffset : standardOffset);
}

// A wall-clock time in the hour that repeats maps to its first (daylight) instant.
int64_t localToUtc(const TIME_ZONE_INFORMATION& z, int64_t local) {
    const int64_t standardOffset = (z.Bias + z.StandardBias) * kMsPerMinute;
    if (!hasDaylight(z))
        return local + standardOffset;
    const int64_t daylightOffset = (z.Bias + z.DaylightBias) * kMsPerMinute;
    const int64_t year = yearOf(local);
    const bool daylight =
        daylightBetween(local, transitionMs(z.DaylightDate, year), transitionMs(z.StandardDate, year));
    return local + (daylight ? daylightOffset : standardOffset);
}

} // namespace

uint64_t CSFunc::s_F_n_GetCurTm() { return static_cast<uint64_t>(dud::platform::wallClockMs()); }

void CSFunc::s_S_ChangeTimeType(SYSTEMTIME utc, uint64_t& ms) {
    ms = static_cast<uint64_t>(toMs(utc));
}

void CSFunc::s_S_ChangeTimeType(uint64_t ms, SYSTEMTIME& time, const TIME_ZONE_INFORMATION* zone) {
    const int64_t whole = static_cast<int64_t>(ms / 1000 * 1000);
    time = fromMs(zone ? utcToLocal(*zone, whole) : whole);
    time.wMilliseconds = static_cast<uint16_t>(ms % 1000);
}

void CSFunc::s_S_SystemTimeToLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                       SYSTEMTIME* local) {
    if (!utc || !local)
        return;
    SYSTEMTIME u = *utc;
    const uint16_t millis = u.wMilliseconds;
    u.wMilliseconds = 0;
    *local = fromMs(zone ? utcToLocal(*zone, toMs(u)) : toMs(u));
    local->wMilliseconds = millis;
}

void CSFunc::s_S_LocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* local,
                                       SYSTEMTIME* utc, bool preferLater) {
    if (!local || !utc)
        return;
    SYSTEMTIME l = *local;
    const uint16_t millis = l.wMilliseconds;
    l.wMilliseconds = 0;
    int64_t result = zone ? localToUtc(*zone, toMs(l)) : toMs(l);
    if (preferLater && zone && zone->DaylightBias != 0) {
        const int64_t later = result + kMsPerHour;
        if (fromMs(utcToLocal(*zone, later)).wHour == l.wHour)
            result = later;
    }
    *utc = fromMs(result);
    utc->wMilliseconds = millis;
    local->wMilliseconds = millis;
}

void CSFunc::s_S_CalDayHours(const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* day,
                             std::vector<uint32_t>* hours, uint64_t* start, uint64_t* end) {
    if (!day)
        return;
    day->wHour = day->wMinute = day->wSecond = day->wMilliseconds = 0;
    SYSTEMTIME midnightUtc;
    s_S_LocalTimeToSystemTime(zone, day, &midnightUtc, false);
    int64_t t = toMs(midnightUtc) - kMsPerHour;
    uint64_t first = 0, last = 0;
    bool started = false;
    // One hour before, up to 25 hours of the day, and the first hour after it.
    for (int step = 0; step < 27; ++step) {
        const SYSTEMTIME local = fromMs(zone ? utcToLocal(*zone, t) : t);
        if (local.wDay == day->wDay) {
            if (hours)
                hours->push_back(local.wHour);
            if (!started) {
                first = static_cast<uint64_t>(t);
                started = true;
            }
        } else if (started) {
            last = static_cast<uint64_t>(t);
            break;
        }
        t += kMsPerHour;
    }
    if (start)
        *start = first;
    if (end)
        *end = last;
}
