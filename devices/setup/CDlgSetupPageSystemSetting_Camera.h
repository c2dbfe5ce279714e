#pragma once
// The "System Setting" sheet's page for the camera list: adding, detecting, changing, copying,
// moving and deleting cameras. Its controls arrive with the page's own work; until then the tab is
// empty.

#include "RecorderPage.h"

#include <cstdint>

class CWndNvrEmbedded;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_Camera : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_Camera(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_Camera() override;
};
