#include "CDlgSetupPageSystemSetting_Motion.h"

CDlgSetupPageSystemSetting_Motion::CDlgSetupPageSystemSetting_Motion(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_Motion") {}

CDlgSetupPageSystemSetting_Motion::~CDlgSetupPageSystemSetting_Motion() = default;

void CDlgSetupPageSystemSetting_Motion::m_S_RefreshCamera(int32_t) {}
