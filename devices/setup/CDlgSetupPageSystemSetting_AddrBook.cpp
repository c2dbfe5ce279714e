#include "CDlgSetupPageSystemSetting_AddrBook.h"

CDlgSetupPageSystemSetting_AddrBook::CDlgSetupPageSystemSetting_AddrBook(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_AddrBook") {}

CDlgSetupPageSystemSetting_AddrBook::~CDlgSetupPageSystemSetting_AddrBook() = default;
