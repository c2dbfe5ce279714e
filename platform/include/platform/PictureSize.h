#pragma once
// Picture sizes read from the first bytes of an encoded frame, without decoding it. The bytes
// come from the network: every read is checked against the end of the data. Each function leaves
// `width` and `height` untouched where it finds no size, and returns false when it gave up before
// the end of its header walk (no start code, a segment cut short), true otherwise.

#include <platform/DudPlatformExport.h>

#include <cstdint>

namespace dud::platform {

// An H.264 sequence parameter set after a 4-byte start code, which is not examined. `size` is the
// unit's, start code left out: the caller holds size + 4 bytes, and nothing at or past
// data + 4 + size is read. A size of 0 or less reads nothing (an empty unit: 16 x 32).
DUDPLATFORM_EXPORT bool h264PictureSize(const uint8_t* data, int32_t size, int32_t& width, int32_t& height);
// The first MPEG-4 video object layer header.
DUDPLATFORM_EXPORT bool mpeg4PictureSize(const uint8_t* data, int32_t length, int32_t& width, int32_t& height);
// The baseline frame header of a JFIF picture.
DUDPLATFORM_EXPORT bool jpegPictureSize(const uint8_t* data, int32_t length, int32_t& width, int32_t& height);

} // namespace dud::platform
