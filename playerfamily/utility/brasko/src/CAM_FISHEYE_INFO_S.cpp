// The layout checks of the lens record live in the library once, with its one helper.
#include <brasko/CAM_FISHEYE_INFO_S.h>

namespace Yqx_Def {

bool isDewarpMode(const CAM_FISHEYE_INFO_S& info) {
    return info.mode != kFisheyeModeOff;
}

} // namespace Yqx_Def
