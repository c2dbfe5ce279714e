#pragma once
// The arithmetic of the schedule day bars: pointer positions to times of day and periods to pixel
// rectangles, all in 64-bit integers with truncating division, and the colour values the schedule
// keeps (COLORREF, 0x00BBGGRR). Times are ms after midnight; a stored time is a whole minute
// between 00:00 and 23:59.

#include <QColor>
#include <QRect>

#include <cstdint>

namespace dud::devices::internal {

inline constexpr uint64_t kDayMs = 86400000;
inline constexpr uint64_t kLastMinuteMs = 86340000; // 23:59
inline constexpr uint64_t kMinuteMs = 60000;
inline constexpr uint64_t kEdgeDragMinMs = 600000; // the length an end drag leaves at least
inline constexpr uint64_t kNoTime = UINT64_MAX;    // "-1": no band, no limit
inline constexpr int kGridCells = 96;              // quarter hours
inline constexpr int kSegmentHeightPx = 14;
inline constexpr int kEdgeZonePx = 4;      // this close to a segment's edge drags that end
inline constexpr int kDragThresholdPx = 5; // smaller pointer moves do nothing
inline constexpr int kFrameMinWidthPx = 9; // narrower segments get no 3-D frame
inline constexpr uint32_t kBandIntervalMs = 100;
inline constexpr uint32_t kGridColorRef = 0xC8C8C8;

inline constexpr uint64_t floorToMinute(uint64_t ms) { return ms / kMinuteMs * kMinuteMs; }

// True for a period a bar may hold: whole-minute bounds within the day, start before end.
inline constexpr bool isStorablePeriod(uint64_t startMs, uint64_t endMs) {
    return startMs < endMs && endMs <= kLastMinuteMs;
}

// Bar-client x to time: floor(x * day / width / minute) * minute. With `clampToBar` x is first
// kept within [0, width] and a result of 24:00 becomes 23:59 (the moving end of a band); without
// it only a negative x is taken as 0. 0 for a bar without width.
uint64_t barXToTime(int x, int widthPx, bool clampToBar);

// Pixel distance of a segment move to a time distance (floored to the minute).
uint64_t moveDistanceToTime(int dxPx, int widthPx);

// Screen x of an end drag to time: x is kept within the bar's screen span [left, right].
// 0 for a bar without width.
uint64_t screenXToTime(int screenX, int leftPx, int rightPx);

// The rectangle a period is painted in, inside a client area of `widthPx` x `heightPx`. A start
// past the day (the band without range) gives a zero-width rectangle of the full height.
QRect periodRect(uint64_t startMs, uint64_t endMs, int widthPx, int heightPx);

inline QColor colorFromColorRef(uint32_t colorRef) {
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}
inline uint32_t colorRefFromColor(const QColor& color) {
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

// The millisecond tick the band's 100 ms pace is measured with; tests put their own clock in
// (null restores the system tick). GUI thread only.
using TickSource = uint32_t (*)();
void setTickSource(TickSource source);
uint32_t barTickMs();

} // namespace dud::devices::internal
