#pragma once
// The "System Setting" sheet's page for the motion windows of each camera, through the camera's
// motion editor. Its controls arrive with the page's own work; until then the tab is empty.

#include "RecorderPage.h"

#include <cstdint>

class CWndNvrEmbedded;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_Motion : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_Motion(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_Motion() override;

    // The camera list changed; `nCamera` is the index the sheet's camera operation hands on (it
    // decides whether the shown motion editor closes). Until the page content lands it does nothing.
    virtual void m_S_RefreshCamera(int32_t nCamera);
};
