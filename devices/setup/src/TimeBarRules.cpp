/*
 * Converts pointer positions and distances to whole-minute times, and periods to rectangles. The
 * three pixel-to-time functions widen to 64 bits, bring their input into range and share one
 * helper, which gives 0 for an empty span or distance. The only state is the replaceable tick
 * source, read at each tick call.
 */
#include "TimeBarRules.h"

#include <platform/Tick.h>

#include <algorithm>

namespace dud::devices::internal {

namespace {

TickSource g_tickSource = nullptr;

// floor(numerator * day / denominator / minute) * minute; the product needs 64 bits from x = 25 on.
uint64_t pixelsToTime(int64_t pixels, int64_t spanPx) {
    if (spanPx <= 0 || pixels <= 0)
        return 0;
    return uint64_t(pixels) * kDayMs / uint64_t(spanPx) / kMinuteMs * kMinuteMs;
}

} // namespace

uint64_t barXToTime(int x, int widthPx, bool clampToBar) {
    int64_t px = x;
    if (clampToBar)
        px = std::clamp<int64_t>(px, 0, std::max(widthPx, 0));
    const uint64_t t = pixelsToTime(px, widthPx);
    return clampToBar && t >= kDayMs ? kLastMinuteMs : t;
}

uint64_t moveDistanceToTime(int dxPx, int widthPx) {
    const int64_t dx = dxPx;
    return pixelsToTime(dx < 0 ? -dx : dx, widthPx);
}

uint64_t screenXToTime(int screenX, int leftPx, int rightPx) {
    if (rightPx <= leftPx)
        return 0;
    const int64_t x = std::clamp<int64_t>(screenX, leftPx, rightPx);
    return pixelsToTime(x - leftPx, int64_t(rightPx) - leftPx);
}

QRect periodRect(uint64_t startMs, uint64_t endMs, int widthPx, int heightPx) {
    if (startMs > kDayMs || widthPx <= 0)
        return QRect(0, 0, 0, heightPx);
    const uint64_t w = uint64_t(widthPx);
    // An end before the start is raised to it, so the unsigned subtraction below can't wrap.
    const uint64_t end = std::max(std::min(endMs, kDayMs), startMs);
    const int x1 = int(startMs * w / kDayMs);
    // At 960 px, 01:00 to 01:01 starts at pixel 40 with width 0, widened to 1.
    int x2 = x1 + int((end - startMs) * w / kDayMs);
    if (x2 == x1)
        x2 = x1 + 1;
    return QRect(x1, (heightPx - kSegmentHeightPx) / 2, x2 - x1, kSegmentHeightPx);
}

void setTickSource(TickSource source) { g_tickSource = source; }

uint32_t barTickMs() { return g_tickSource ? g_tickSource() : dud::platform::tickCountMs(); }

} // namespace dud::devices::internal
