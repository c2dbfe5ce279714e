#pragma once
// The lens record of a fisheye camera, passed by value or pointer between the player, the play
// records and the dewarper (44 bytes, little-endian). The dewarper consumes the four step fields
// (pan x, pan y, reset, zoom step): after applying them it sets them to 0 in the caller's record.

#include <brasko/BraskoExport.h>

#include <cstddef>
#include <cstdint>

namespace Yqx_Def {

struct CAM_FISHEYE_INFO_S {
    int32_t mode;        // view layout 1..11 or 13; the player family uses 6 (dewarp) and 0 (off)
    int32_t panStepX;    // pixels to move every view at the next dewarp
    int32_t panStepY;
    int32_t reset;       // 1: every view back to its start position and zoom
    float CenterX;       // lens centre as a fraction of the picture width
    float CenterY;       // ... of the picture height
    float P1;            // lens coefficients of the 4th, 3rd, 2nd and 1st power
    float P2;
    float P3;
    float P4;
    float zoomStep;      // change of every view's zoom at the next dewarp
};

// The view layouts that ask for dewarping; 0 asks for none.
constexpr int32_t kFisheyeModeOff = 0;
constexpr int32_t kFisheyeModePlayer = 6;

static_assert(sizeof(CAM_FISHEYE_INFO_S) == 44);
static_assert(offsetof(CAM_FISHEYE_INFO_S, panStepX) == 4);
static_assert(offsetof(CAM_FISHEYE_INFO_S, panStepY) == 8);
static_assert(offsetof(CAM_FISHEYE_INFO_S, reset) == 12);
static_assert(offsetof(CAM_FISHEYE_INFO_S, CenterX) == 16);
static_assert(offsetof(CAM_FISHEYE_INFO_S, CenterY) == 20);
static_assert(offsetof(CAM_FISHEYE_INFO_S, P1) == 24);
static_assert(offsetof(CAM_FISHEYE_INFO_S, P2) == 28);
static_assert(offsetof(CAM_FISHEYE_INFO_S, P3) == 32);
static_assert(offsetof(CAM_FISHEYE_INFO_S, P4) == 36);
static_assert(offsetof(CAM_FISHEYE_INFO_S, zoomStep) == 40);

// True when the record asks for dewarping.
BRASKO_EXPORT bool isDewarpMode(const CAM_FISHEYE_INFO_S& info);

} // namespace Yqx_Def
