// Picture sizes from the start of an encoded frame: the parsers of the platform layer, with the
// diagnostic line callers know.
#include <common/CSFunc.h>

#include <platform/PictureSize.h>

void CSFunc::s_S_GetH264WH(const uint8_t* data, int32_t size, int32_t& width, int32_t& height) {
    if (dud::platform::h264PictureSize(data, size, width, height))
        s_S_Debug("CSFunc::s_S_GetH264WH W=%d,H=%d", width, height);
}

void CSFunc::s_S_GetMpg4WH(const uint8_t* data, int32_t length, int32_t& width, int32_t& height) {
    if (dud::platform::mpeg4PictureSize(data, length, width, height))
        s_S_Debug("CSFunc::s_S_GetMpg4WH W=%d,H=%d", width, height);
}

void CSFunc::s_S_GetJpegWH(const uint8_t* data, int32_t length, int32_t& width, int32_t& height) {
    if (dud::platform::jpegPictureSize(data, length, width, height))
        s_S_Debug("CSFunc::s_S_GetJpegWH W=%d,H=%d", width, height);
}
