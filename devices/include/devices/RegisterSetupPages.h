#pragma once
// Registers the product's setup sheets (CNvrSetupSheets) with the recorder objects and its camera
// pages (CCamObjPages: parameter sheets, motion editors) with the camera objects. The console
// calls it once at start-up, before its frame is created; tests that want the real sheets call it
// too. GUI thread only; calling it again changes nothing.

#include <devices/VessamonExport.h>

namespace dud::devices {

VESSAMON_EXPORT void registerSetupPages();

} // namespace dud::devices
