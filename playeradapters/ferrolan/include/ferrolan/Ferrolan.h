#pragma once
// The console family's face of the smart search: the search call set with the console's
// environment object and a 40-byte picture header. The calls on a dialog handle whose arguments
// the two families share are the smart search's own (one definition in the process); the ones
// that differ are overloads with C++ linkage over the console adapter.

#include <ferrolan/FerrolanExport.h>

#include <fennick/SmartSearch.h>

#include <common/WinRecords.h>

#include <memory>

class CEnvObj;

namespace dud::fennick {
class SearchEnvironment;
}

// Runs the sequential search dialog modally; the time picked, or 0.
FERROLAN_EXPORT SearchTime gLib_F_n_SequentialSearch(CEnvObj* env, int channel, SearchTime start, SearchTime end,
                                                     void* owner, SearchEventCallback callback,
                                                     const TIME_ZONE_INFORMATION* timeZone);
// A picture for the sequential dialog: the bitmap header alone.
FERROLAN_EXPORT void gLib_S_SetPicture(void* handle, int index, SearchTime time, const BITMAPINFOHEADER* header,
                                       const uint8_t* pixels);
// Runs the motion search dialog modally.
FERROLAN_EXPORT void gLib_S_MotionSearch(CEnvObj* env, void* owner, SearchEventCallback callback,
                                         const TIME_ZONE_INFORMATION* timeZone);

namespace dud::ferrolan {

// The console adapter: texts from the console's language lookup, the save folder in the
// console's settings, the given time zone (null: UTC). A null environment gives the defaults.
FERROLAN_EXPORT std::unique_ptr<fennick::SearchEnvironment> makeConsoleEnvironment(CEnvObj* env,
                                                                                  const TIME_ZONE_INFORMATION* zone);

} // namespace dud::ferrolan
