#pragma once
// The "System Setting" sheet's page for the recorder's network settings. Its controls arrive with
// the page's own work; until then the tab is empty.

#include "RecorderPage.h"

#include <cstdint>

class CWndNvrEmbedded;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_Network : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_Network(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_Network() override;
};
