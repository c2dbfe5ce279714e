#pragma once
// The product's camera pages as the camera objects reach them (CCamObjPages): the parameter sheet
// and the motion editor of each family. registerSetupPages() registers them.

namespace dud::devices {

void registerCameraPages();

} // namespace dud::devices
