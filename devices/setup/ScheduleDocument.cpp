/*
 * Maps camera, day and period numbers to element paths of the schedule document and reads, copies
 * and reorders the periods stored there. The path helpers build on one another from camera to day
 * to period, and the other functions reach the document through them. Numbers read from the
 * document are bounded before they steer a loop, pick a table entry or become unsigned.
 */
#include "ScheduleDocument.h"

#include "SetupTexts.h"

#include <common/CXmlObj.h>
#include <devices/CWndNvrBase.h>

#include <platform/Debug.h>

#include <algorithm>
#include <cstdio>

namespace dud::devices::internal {

namespace {

// The format must take exactly one int. The longest one used here has 16 characters before the
// number, so even an 11-character int fits into the 32 bytes.
std::string numbered(const char* format, int32_t n) {
    char name[32];
    std::snprintf(name, sizeof name, format, int(n));
    return name;
}

struct ModeEntry {
    const char* key;
    const char* text;
    uint32_t color;
};
// Mode n is entry n - 1, so the order is part of the stored format. The colours are COLORREF
// values with blue in the high byte: 0xD8A878 is red 78, green A8, blue D8.
constexpr std::array<ModeEntry, 4> kModes = {{
    {"RoundTheClock", "Round The Clock", 0xD8A878},
    {"MotionDetection", "Motion Detection", 0x69C56B},
    {"DIDetection", "DI Detection", 0xD97DAF},
    {"EventDetection", "Event Detection", 0x535FEC},
}};

constexpr std::array<const char*, kDays> kDayLabels = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

// The recorder's own order of a period's attributes, kept when a period is copied.
constexpr std::array<const char*, 11> kCopyOrder = {"DIID",   "SHour", "Mode", "EventForceRecord", "EHour", "DICam",
                                                    "DIMode", "EMin",  "Post", "SMin",             "Pre"};

// Numbered names run to three digits.
constexpr int32_t kMaxEntries = 1000;

} // namespace

std::string cameraEntryPath(int32_t camera) { return numbered("/root/Camera/Cam%03d", camera); }

std::string cameraElement(int32_t camera) { return numbered("C%03d", camera); }

std::string cameraPath(int32_t camera) { return std::string(kSchedule) + "/" + cameraElement(camera); }

std::string dayPath(int32_t camera, int32_t day) {
    // A day outside 0 to 6 is moved to the nearest end, so 9 addresses "SAT" instead of reading
    // past the table.
    return cameraPath(camera) + "/" + kDayKeys[size_t(std::clamp(day, 0, kDays - 1))];
}

std::string periodElement(int32_t period) { return numbered("Set%03d", period); }

std::string periodPath(int32_t camera, int32_t day, int32_t period) {
    return dayPath(camera, day) + "/" + periodElement(period);
}

int32_t boundedCount(int32_t value, const char* what) {
    const int32_t kept = std::clamp(value, 0, kMaxEntries);
    if (kept != value)
        dud::platform::debugLine(std::string("Schedule: ") + what + " " + std::to_string(value) +
                                 " is out of range; " + std::to_string(kept) + " is used");
    return kept;
}

int32_t periodCount(const CXmlObj& schedule, int32_t camera, int32_t day) {
    return boundedCount(schedule.m_F_n_GetValueInt(dayPath(camera, day), "SetCount", 0), "SetCount");
}

uint64_t periodStartMs(const CXmlObj& schedule, const std::string& path) {
    // A negative start counts as midnight, since the conversion to uint64_t would make it
    // enormous. 08:30 is minute 510 and gives 30600000 ms.
    return uint64_t(std::max(periodStartMinute(schedule, path), 0)) * 60000;
}

uint64_t periodEndMs(const CXmlObj& schedule, const std::string& path) {
    // The sum is made in 64 bits because a damaged hour value times 60 could overflow an int32_t.
    // An end of 24:00 is kept as 1440 minutes, or 86400000 ms.
    const int64_t minute =
        int64_t(schedule.m_F_n_GetValueInt(path, "EHour", 0)) * 60 + schedule.m_F_n_GetValueInt(path, "EMin", 0);
    return uint64_t(std::max<int64_t>(minute, 0)) * 60000;
}

int32_t periodStartMinute(const CXmlObj& schedule, const std::string& path) {
    const int64_t minute =
        int64_t(schedule.m_F_n_GetValueInt(path, "SHour", 0)) * 60 + schedule.m_F_n_GetValueInt(path, "SMin", 0);
    return int32_t(std::clamp<int64_t>(minute, INT32_MIN, INT32_MAX));
}

bool isKnownMode(int32_t mode) { return mode >= 1 && mode <= int32_t(kModes.size()); }

uint32_t modeColor(int32_t mode) { return isKnownMode(mode) ? kModes[size_t(mode - 1)].color : kUnknownModeColor; }

QString modeText(const CWndNvrBase* nvr, int32_t mode) {
    if (!isKnownMode(mode))
        return {};
    const ModeEntry& entry = kModes[size_t(mode - 1)];
    return setupText(nvr, entry.key, entry.text);
}

QString dayLabel(const CWndNvrBase* nvr, int32_t day) {
    const size_t d = size_t(std::clamp(day, 0, kDays - 1));
    return setupText(nvr, numbered("Week%d", int32_t(d)).c_str(), kDayLabels[d]);
}

void copyDay(CXmlObj& schedule, int32_t fromCamera, int32_t fromDay, int32_t toCamera, int32_t toDay) {
    // With the same day on both sides, the removal below would delete the periods before they are
    // copied.
    if (fromCamera == toCamera && fromDay == toDay)
        return;
    const int32_t count = periodCount(schedule, fromCamera, fromDay);
    // Removing the whole day first keeps old periods from surviving beyond the new count, for
    // instance when 2 periods replace 5.
    schedule.m_F_b_RemoveNods(cameraPath(toCamera), kDayKeys[size_t(std::clamp(toDay, 0, kDays - 1))]);
    schedule.m_F_b_SetValue(dayPath(toCamera, toDay), "SetCount", count);
    for (int32_t k = 0; k < count; ++k) {
        const std::string from = periodPath(fromCamera, fromDay, k);
        const std::string to = periodPath(toCamera, toDay, k);
        for (const char* attr : kCopyOrder)
            schedule.m_F_b_SetValue(to, attr, schedule.m_F_s_GetValue(from, attr, ""));
    }
}

void exchangePeriods(CXmlObj& schedule, const std::string& day, int32_t a, int32_t b) {
    // The spare name keeps two periods from sharing one name midway. For 1 and 2, Set001 becomes
    // Temp, Set002 becomes Set001 and Temp becomes Set002. Only names change, so the attributes
    // travel with their elements.
    schedule.m_F_b_RenameNods(day, periodElement(a), "Temp");
    schedule.m_F_b_RenameNods(day, periodElement(b), periodElement(a));
    schedule.m_F_b_RenameNods(day, "Temp", periodElement(b));
}

} // namespace dud::devices::internal
