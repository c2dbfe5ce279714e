#pragma once
// Makes the eight pages of the "System Setting" sheet; the default makes the real ones. Tests
// give a maker of their own to put recording doubles in place of some pages.

#include <devices/CDlgSetupPageSystemSetting.h>

namespace dud::devices {

class VESSAMON_EXPORT SystemSettingPageMaker {
public:
    virtual ~SystemSettingPageMaker();
    // Each returns a new page on the recorder object; the sheet owns it.
    virtual CDlgSetupPageSystemSetting_Camera* camera(CWndNvrEmbedded* nvr) const;
    virtual CDlgSetupPageSystemSetting_Schedule* schedule(CWndNvrEmbedded* nvr) const;
    virtual CDlgSetupPageSystemSetting_Network* network(CWndNvrEmbedded* nvr) const;
    virtual CDlgSetupPageSystemSetting_System* system(CWndNvrEmbedded* nvr) const;
    virtual CDlgSetupPageSystemSetting_User* user(CWndNvrEmbedded* nvr) const;
    virtual CDlgSetupPageSystemSetting_Motion* motion(CWndNvrEmbedded* nvr) const;
    virtual CDlgSetupPageSystemSetting_AddrBook* addrBook(CWndNvrEmbedded* nvr) const;
    virtual CDlgSetupPageSystemSetting_Nofity* nofity(CWndNvrEmbedded* nvr) const;
};

} // namespace dud::devices
