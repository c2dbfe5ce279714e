#pragma once
// The product's camera pages as the camera objects reach them (CCamObjPages): the parameter sheet
// of each family and, once they exist, the motion editors. registerSetupPages() registers them.

namespace dud::devices {

void registerCameraPages();

} // namespace dud::devices
