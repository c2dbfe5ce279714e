#include "CDlgSetupPageSystemSetting_User.h"

CDlgSetupPageSystemSetting_User::CDlgSetupPageSystemSetting_User(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_User") {}

CDlgSetupPageSystemSetting_User::~CDlgSetupPageSystemSetting_User() = default;
