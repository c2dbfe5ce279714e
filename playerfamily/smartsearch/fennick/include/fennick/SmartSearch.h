#pragma once
// The smart-search call set: plain exported functions with undecorated names. The two openers
// run their dialog modally; every other call takes the dialog handle the dialog passed to the
// caller's callback, and does nothing (returns 0 / false / null) once that handle is stale.

#include <common/WinRecords.h>
#include <fennick/FennickExport.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace MyLib {
class CEnvObj;
}

// Milliseconds since 1970-01-01 00:00:00 UTC.
using SearchTime = uint64_t;

// The dialog's time array: the slice start times, or the two marks while the per-second
// dialog is open.
using SearchTimeArray = std::vector<int64_t>;

// (owner, kind, dialog handle, event); the result is ignored. Kind 0: sequential dialog wants
// pictures; kind 1: motion dialog events 0..5.
using SearchEventCallback = int (*)(void* owner, int kind, void* handle, int event);

// A stored picture's header: the bitmap header and one trailing value kept as given.
#pragma pack(push, 1)
struct SearchPictureHeader {
    BITMAPINFOHEADER bmi;
    uint32_t extra = 0;
};
#pragma pack(pop)
static_assert(sizeof(SearchPictureHeader) == 44);
static_assert(offsetof(SearchPictureHeader, extra) == 40);

extern "C" {

FENNICK_EXPORT SearchTime gLib_F_n_SequentialSearch(MyLib::CEnvObj* env, int channel, SearchTime start,
                                                    SearchTime end, void* owner, SearchEventCallback callback,
                                                    const TIME_ZONE_INFORMATION* timeZone);
// header points at a 44-byte SearchPictureHeader; pixels at biSizeImage bytes of planar YV12.
FENNICK_EXPORT void gLib_S_SetPicture(void* handle, int index, SearchTime time, const void* header,
                                      const uint8_t* pixels);
FENNICK_EXPORT int gLib_F_n_GetCamID(void* handle);
FENNICK_EXPORT bool gLib_F_b_FastSecSearch(void* handle);
FENNICK_EXPORT SearchTimeArray* gLib_F_p_GetTimeArray(void* handle);

FENNICK_EXPORT void gLib_S_MotionSearch(MyLib::CEnvObj* env, void* owner, SearchEventCallback callback,
                                        const TIME_ZONE_INFORMATION* timeZone);
FENNICK_EXPORT void gLib_S_SetImage(void* handle, BITMAPINFOHEADER header, const uint8_t* pixels, SearchTime time,
                                    bool reference);
FENNICK_EXPORT bool gLib_F_b_Detect(void* handle, const uint8_t* pixels, BITMAPINFOHEADER header,
                                    SearchTime time);
FENNICK_EXPORT void gLib_S_Pause(void* handle);
FENNICK_EXPORT void gLib_S_Stop(void* handle);
FENNICK_EXPORT int gLib_F_n_GetIntervalTime(void* handle);
FENNICK_EXPORT bool gLib_F_b_Find(void* handle);

} // extern "C"
