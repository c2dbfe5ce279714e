#pragma once
// The "System Setting" sheet's page for the recorder's accounts. Its controls arrive with the
// page's own work; until then the tab is empty.

#include "RecorderPage.h"

#include <cstdint>

class CWndNvrEmbedded;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_User : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_User(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_User() override;
};
