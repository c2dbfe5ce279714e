/*
 * Measures progress in windows, each judged against the bytes owed at its start, so a small debt
 * need not meet the full floor.
 */
#include <platform/ProgressFloor.h>

#include <algorithm>

namespace dud::platform {

bool ProgressFloor::keepsUp(int64_t nowMs, int64_t moved, int64_t owed) {
    if (owed <= 0) {
        windowMs_ = -1;
        return true;
    }
    if (windowMs_ >= 0 && nowMs - windowMs_ >= bounds_.windowMs) {
        // 1000 bytes per second over 5000 ms gives 5000; with 200 owed, moving 200 passes.
        const int64_t floor = bounds_.floorBytesPerSecond * bounds_.windowMs / 1000;
        if (moved - windowMoved_ < std::min(windowOwed_, floor))
            return false;
        windowMs_ = -1;
    }
    if (windowMs_ < 0) {
        windowMs_ = nowMs;
        windowMoved_ = moved;
        windowOwed_ = owed;
    }
    return true;
}

} // namespace dud::platform
