// The picture-size readers over arbitrary bytes: the H.264 reader given the unit after the
// 4-byte start code (size - 4, negative for a shorter input), the other two the whole input;
// no read outside it, and only sizes that the header's fields allow.
#include <platform/PictureSize.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t length = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
    int32_t w = -1, h = -1;
    dud::platform::h264PictureSize(data, length - 4, w, h);
    // Whole macroblocks wide; the height cropped by an even count of lines.
    if (w % 16 != 0 || h % 2 != 0)
        std::abort();
    w = h = -1;
    dud::platform::mpeg4PictureSize(data, length, w, h);
    if (w != -1 && (w < 0 || w >= 8192 || h < 0 || h >= 8192))
        std::abort();
    w = h = -1;
    dud::platform::jpegPictureSize(data, length, w, h);
    if (w != -1 && (w < 0 || w > 65535 || h < 0 || h > 65535))
        std::abort();
    return 0;
}
