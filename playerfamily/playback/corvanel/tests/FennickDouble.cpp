/*
 * Answers the extern "C" search calls from a FakeSearchDialog that the test owns and passes in as
 * the handle. The handle is cast and dereferenced unchecked, so it must point to a live one.
 * Settings are read back without the lock, so a test fixes them before threads start. Handed
 * pictures and detected times are appended under the dialog's lock, while pauses and stops are
 * atomic counters.
 */
#include "FennickDouble.h"

namespace {
dud::test::FakeSearchDialog& dialog(void* handle) { return *static_cast<dud::test::FakeSearchDialog*>(handle); }
} // namespace

extern "C" {

SearchTime gLib_F_n_SequentialSearch(MyLib::CEnvObj*, int, SearchTime, SearchTime, void*, SearchEventCallback,
                                     const TIME_ZONE_INFORMATION*) {
    return 0;
}

void gLib_S_SetPicture(void* handle, int index, SearchTime time, const void* header, const uint8_t* pixels) {
    auto& d = dialog(handle);
    const auto* h = static_cast<const SearchPictureHeader*>(header);
    std::lock_guard guard(d.lock);
    // Only the first pixel byte is kept, so the caller may reuse its buffer afterwards.
    d.pictures.push_back({index, time, pixels != nullptr, h ? h->bmi.biWidth : 0, h ? h->bmi.biSizeImage : 0,
                          pixels ? pixels[0] : uint8_t(0)});
}

int gLib_F_n_GetCamID(void* handle) { return dialog(handle).camera; }
bool gLib_F_b_FastSecSearch(void* handle) { return dialog(handle).perSecond; }
SearchTimeArray* gLib_F_p_GetTimeArray(void* handle) { return &dialog(handle).times; }

void gLib_S_MotionSearch(MyLib::CEnvObj*, void*, SearchEventCallback, const TIME_ZONE_INFORMATION*) {}
void gLib_S_SetImage(void*, BITMAPINFOHEADER, const uint8_t*, SearchTime, bool) {}

bool gLib_F_b_Detect(void* handle, const uint8_t*, BITMAPINFOHEADER, SearchTime time) {
    auto& d = dialog(handle);
    std::lock_guard guard(d.lock);
    d.detected.push_back(time);
    // motionAt runs with the lock held, so a test's function must not lock the same dialog.
    return d.motionAt(time);
}

void gLib_S_Pause(void* handle) { ++dialog(handle).pauses; }
void gLib_S_Stop(void* handle) { ++dialog(handle).stops; }
int gLib_F_n_GetIntervalTime(void* handle) { return dialog(handle).interval; }
bool gLib_F_b_Find(void*) { return false; }

} // extern "C"
