#include "CDlgSetupPageSystemSetting_Camera.h"

CDlgSetupPageSystemSetting_Camera::CDlgSetupPageSystemSetting_Camera(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_Camera") {}

CDlgSetupPageSystemSetting_Camera::~CDlgSetupPageSystemSetting_Camera() = default;
