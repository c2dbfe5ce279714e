#pragma once
// The "System Setting" sheet's page for the e-mail address book. Its controls arrive with the
// page's own work; until then the tab is empty.

#include "RecorderPage.h"

#include <cstdint>

class CWndNvrEmbedded;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_AddrBook : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_AddrBook(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_AddrBook() override;
};
