#include "CDlgSetupPageSystemSetting_Nofity.h"

CDlgSetupPageSystemSetting_Nofity::CDlgSetupPageSystemSetting_Nofity(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_Nofity") {}

CDlgSetupPageSystemSetting_Nofity::~CDlgSetupPageSystemSetting_Nofity() = default;
