#pragma once
// What the "System Setting" sheet shares with the pages that work on its cameras: its camera
// slots and its camera operations. The sheet hands one to its Camera and Motion pages when it
// makes them; the pages never see the sheet itself. GUI thread only.

#include <cstdint>
#include <functional>
#include <vector>

class CCamObj_Base;

namespace dud::devices {

struct SheetCameras {
    // The sheet's slots (not owned): one per camera slot, each null or the sheet's camera object of
    // that camera index.
    std::vector<CCamObj_Base*>* cameraSlots = nullptr;
    // The sheet's camera operations, which the Camera page calls right after it changed the camera
    // document and the slots; each tells the Schedule page, then refreshes the Motion page.
    std::function<void(int32_t nCamera)> addCamera;
    // nCamera -1: every camera was removed. nCount: the cameras left (one removed) or there were (all).
    std::function<void(int32_t nCamera, int32_t nCount)> removeCamera;
    // bKept: the camera object stayed (true) or was replaced (false).
    std::function<void(int32_t nCamera, bool bKept)> updateCamera;
    std::function<void(int32_t nFrom, int32_t nTo)> copyCamera;
    std::function<void(int32_t nA, int32_t nB)> switchCamera;

    // Slot n; null outside 0 .. count() - 1, so that an index from the recorder's documents can
    // never overrun the slots.
    CCamObj_Base** slot(int32_t n) const {
        return cameraSlots && n >= 0 && size_t(n) < cameraSlots->size() ? &(*cameraSlots)[size_t(n)] : nullptr;
    }
    int32_t count() const { return cameraSlots ? int32_t(cameraSlots->size()) : 0; }
};

} // namespace dud::devices
