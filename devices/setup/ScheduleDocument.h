#pragma once
// What the Schedule page and its period dialog share about the recorder's ScheduleXML: element
// paths and names, counts read from the documents (bounded), the record modes with their texts and
// segment colours, the copy of a day's periods, and the exchange of two numbered periods. A period
// element holds whole minutes of the day; its number is its place in start order.

#include <QString>

#include <array>
#include <cstdint>
#include <string>

class CWndNvrBase;
class CXmlObj;

namespace dud::devices::internal {

inline constexpr char kSchedule[] = "/root/Main/SCH";
inline constexpr int32_t kDays = 7;
// Element names of the days, Sunday first; the day's row in the week list has the same number.
inline constexpr std::array<const char*, kDays> kDayKeys = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
inline constexpr uint32_t kUnknownModeColor = 0xC0C0C0; // a neutral grey for a mode outside 1-4

// CameraXML "/root/Camera/Cam%03d".
std::string cameraEntryPath(int32_t camera);
// "C%03d".
std::string cameraElement(int32_t camera);
// "/root/Main/SCH/C%03d".
std::string cameraPath(int32_t camera);
// "/root/Main/SCH/C%03d/<day key>"; day 0 to 6.
std::string dayPath(int32_t camera, int32_t day);
// "Set%03d".
std::string periodElement(int32_t period);
// dayPath + "/Set%03d".
std::string periodPath(int32_t camera, int32_t day, int32_t period);

// A count read from a recorder's document, kept within 0 .. 1000 (the three-digit names); a value
// outside writes one diagnostic line naming `what`.
int32_t boundedCount(int32_t value, const char* what);
// `SetCount` of the day, bounded.
int32_t periodCount(const CXmlObj& schedule, int32_t camera, int32_t day);

// Start and end of a stored period in ms after midnight (hour and minute, defaults 0).
uint64_t periodStartMs(const CXmlObj& schedule, const std::string& periodPath);
uint64_t periodEndMs(const CXmlObj& schedule, const std::string& periodPath);
// Start in minutes of the day.
int32_t periodStartMinute(const CXmlObj& schedule, const std::string& periodPath);

bool isKnownMode(int32_t mode);
// Segment colour (COLORREF) of a record mode; the neutral grey for an unknown one.
uint32_t modeColor(int32_t mode);
// "Round The Clock", "Motion Detection", "DI Detection", "Event Detection" by their keys; empty for
// an unknown mode.
QString modeText(const CWndNvrBase* nvr, int32_t mode);
// The row label of day 0 to 6: key "Week%d", defaults "Sunday" .. "Saturday".
QString dayLabel(const CWndNvrBase* nvr, int32_t day);

// Replaces day `toDay` of camera `toCamera` by a copy of day `fromDay` of camera `fromCamera`: the
// element is removed, `SetCount` set, and every period's attributes written as text in the
// recorder's order (a missing one as the empty text). Nothing when source and target are the same.
void copyDay(CXmlObj& schedule, int32_t fromCamera, int32_t fromDay, int32_t toCamera, int32_t toDay);

// Periods `a` and `b` of the element at `dayPath` exchange their names through "Temp".
void exchangePeriods(CXmlObj& schedule, const std::string& dayPath, int32_t a, int32_t b);

} // namespace dud::devices::internal
