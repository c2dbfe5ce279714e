#include "CDlgSetupPageSystemSetting_System.h"

CDlgSetupPageSystemSetting_System::CDlgSetupPageSystemSetting_System(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_System") {}

CDlgSetupPageSystemSetting_System::~CDlgSetupPageSystemSetting_System() = default;
