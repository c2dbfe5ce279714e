#pragma once
// The one rule for a peer whose bytes must keep moving (a reply it sends us, or what it has not
// taken of what we sent it): while it owes bytes, at least `floorBytesPerSecond` of them must
// move a second over each `windowMs`, or all it owed when the window began. A peer that moves
// nothing, or a byte now and then, fails within a window or two; one that moves steadily at the
// floor or above never fails, however long what it owes.

#include <platform/DudPlatformExport.h>

#include <cstdint>

namespace dud::platform {

class DUDPLATFORM_EXPORT ProgressFloor {
public:
    struct Bounds {
        int64_t windowMs;
        int64_t floorBytesPerSecond;
    };
    explicit ProgressFloor(Bounds bounds) : bounds_(bounds) {}

    // Looks at the peer at `nowMs`: `moved` its running count of bytes moved, `owed` what it
    // owes now. False once it has fallen below the floor.
    bool keepsUp(int64_t nowMs, int64_t moved, int64_t owed);
    // When the window under way ends, -1 when none is (nothing owed at the last look).
    int64_t windowEndMs() const { return windowMs_ < 0 ? -1 : windowMs_ + bounds_.windowMs; }
    // Forgets the window under way (a new thing owed begins).
    void reset() { windowMs_ = -1; }
    const Bounds& bounds() const { return bounds_; }

private:
    Bounds bounds_;
    int64_t windowMs_ = -1;   // when the window under way began, -1: none
    int64_t windowMoved_ = 0; // moved before it
    int64_t windowOwed_ = 0;  // owed at its start
};

} // namespace dud::platform
