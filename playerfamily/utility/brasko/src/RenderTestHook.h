#pragma once
// What the renderer's tests steer: the answers of the fast path's capability probe, and a fast
// path without OpenGL (objects made in memory, locks that fail on demand) so that the switch and
// the failure count can be driven under the offscreen platform.

namespace dud::brasko::internal {

struct RenderCaps {
    bool create = true;       // an OpenGL context can be made
    bool current = true;      // ... and made current
    bool query = true;        // its limits can be read
    bool fourcc = true;       // shader programs (the YV12 conversion)
    bool blt = true;          // textures
    bool colourFill = true;   // clearing
    bool stretch = true;      // textures as large as the largest picture
};

struct RenderTestHook {
    bool active = false;      // use `caps` and the in-memory fast path
    RenderCaps caps;
    int failLocks = 0;        // the next locks that fail
    int blits = 0;            // pictures the in-memory fast path took
};

// One per process; tests set it before drawing and reset it after.
RenderTestHook& renderTestHook();

} // namespace dud::brasko::internal
