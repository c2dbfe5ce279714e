#pragma once
// The "System Setting" sheet's page for the notification settings. Its controls arrive with the
// page's own work; until then the tab is empty.

#include "RecorderPage.h"

#include <cstdint>

class CWndNvrEmbedded;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_Nofity : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_Nofity(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_Nofity() override;
};
