#pragma once
// The "System Setting" sheet's page for the recorder's name, time, log and login settings. Its
// controls arrive with the page's own work; until then the tab is empty.

#include "RecorderPage.h"

#include <cstdint>

class CWndNvrEmbedded;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_System : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_System(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_System() override;
};
