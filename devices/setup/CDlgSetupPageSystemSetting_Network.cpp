#include "CDlgSetupPageSystemSetting_Network.h"

CDlgSetupPageSystemSetting_Network::CDlgSetupPageSystemSetting_Network(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_Network") {}

CDlgSetupPageSystemSetting_Network::~CDlgSetupPageSystemSetting_Network() = default;
