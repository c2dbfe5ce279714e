#pragma once
// The building blocks every camera parameter page shares: the Protocol and rate-control lists
// from the support reply's flag strings, value lists from a range with the stored value shown
// clamped, the enabling rules of the rate control, "With FPS" and "Enable Audio", the bitrate
// label and check, and the forms in which list choices are stored. Ranges and counts come from
// the camera (outside data): a value list holds at most kMaxListEntries entries. GUI thread only.

#include <devices/VessamonExport.h>

#include <QString>

#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QWidget;

namespace dud::devices {

// The most entries a list made from outside numbers holds (entry names have three digits).
inline constexpr int32_t kMaxListEntries = 1000;

// An inclusive range of integers; empty when max < min.
struct ValueRange {
    int32_t min = 0;
    int32_t max = 0;
    bool operator==(const ValueRange&) const = default;
};

// The value within the range: the maximum when above it, else the minimum when below it.
VESSAMON_EXPORT int32_t clampInto(int32_t value, ValueRange range);

// A count read from the camera, within 0 .. kMaxListEntries; a larger one is cut with a
// diagnostic line naming `what`.
VESSAMON_EXPORT int32_t boundedCount(int32_t count, const char* what);

// Whether the entry `position` of a support flag string is "1" (a short string leaves the rest
// unsupported).
VESSAMON_EXPORT bool flagSet(const std::string& flags, int32_t position);

// The Protocol list: "HTTP", "TCP", "UDP", "Muticast" where the flag string allows, item data the
// position; entry 0 selected, then the one whose item data is `stored`.
VESSAMON_EXPORT void fillProtocolList(QComboBox* list, const std::string& flags, int32_t stored);

// Both rate-control lists with the same entries, "VBR", "CBR", "EVBR" where the flag string
// allows (item data the position); each selects entry 0, then its stored value. `low` may be null.
VESSAMON_EXPORT void fillRateControlLists(QComboBox* main, QComboBox* low, const std::string& flags, int32_t storedMain,
                                          int32_t storedLow);

// Clears the list and adds "%d" of every integer of the range with that integer as item data; at
// most kMaxListEntries of them (a diagnostic line names `what` when cut). Returns the range that
// is listed (empty when the range is).
VESSAMON_EXPORT ValueRange fillRangeList(QComboBox* list, ValueRange range, const char* what);

// Selects entry 0, then the entry whose item data is `value` clamped into `range`, if one is.
VESSAMON_EXPORT void selectClamped(QComboBox* list, int32_t value, ValueRange range);

// Selects entry 0, then the entry whose item data is `value`, if one is.
VESSAMON_EXPORT void selectDataOrFirst(QComboBox* list, int32_t value);

// The lists "1" to "100" (Quality, gains): cleared and refilled; no item data.
VESSAMON_EXPORT void fillPercentList(QComboBox* list);
// Selects index value - 1; a value outside 1 .. 100 leaves no selection.
VESSAMON_EXPORT void selectPercent(QComboBox* list, int32_t value);
// Index + 1 of the selection; 0 when there is none.
VESSAMON_EXPORT int32_t percentValue(const QComboBox* list);

// The rate-control rule: VBR (0) enables quality and disables bitrate, CBR (1) the other way
// round, EVBR (2) enables both; any other value changes nothing.
VESSAMON_EXPORT void applyRateControlRule(int32_t rateControl, QWidget* quality, QWidget* bitrate);

// The With FPS rule of the profile pages: checked disables the Low FPS list and selects the FPS
// list's value clamped into the low range (entry 0 first); unchecked enables it, selection kept.
VESSAMON_EXPORT void applyWithFpsRule(const QCheckBox* withFps, const QComboBox* fps, QComboBox* lowFps,
                                      ValueRange lowRange);

// The second stream's frame rate as stored: With FPS from `withFpsStored`; Low FPS shows
// `lowFpsStored`, or, while With FPS is checked, the FPS list's value with Low FPS disabled; either
// clamped into the low range (entry 0 first).
VESSAMON_EXPORT void showStoredLowFps(QCheckBox* withFps, const QComboBox* fps, QComboBox* lowFps,
                                      int32_t withFpsStored, int32_t lowFpsStored, ValueRange lowRange);

// The Enable Audio rule: checked enables the other four; unchecked disables them and clears the
// two boxes. A family without one of them passes null.
VESSAMON_EXPORT void applyEnableAudioRule(const QCheckBox* enable, QCheckBox* record, QCheckBox* twoWay,
                                          QWidget* inputGain, QWidget* outputGain);

// "<bitrate> (<min> ~ <max> Kbps) : ".
VESSAMON_EXPORT QString bitrateLabel(const QString& bitrateText, ValueRange range);

// The bitrate an edit holds when it lies within the range (both ends included); false otherwise.
VESSAMON_EXPORT bool bitrateWithin(const QString& text, ValueRange range, int32_t* value);

// Bounds of which a 0 means "no bound" on that side, as a range.
VESSAMON_EXPORT ValueRange openWhereZero(ValueRange bounds);

} // namespace dud::devices
