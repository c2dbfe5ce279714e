#pragma once
// The two property sheets of an embedded recorder's remote setup, as the recorder object sees
// them. The sheets live beside the device layer and register themselves at start-up; the recorder
// object relies on nothing more of them than these two operations. Until sheets are registered,
// the setup menu items do nothing but say so on the diagnostic output.

#include <devices/VessamonExport.h>

#include <cstdint>
#include <string>

class CWndNvrEmbedded;

class VESSAMON_EXPORT CNvrSetupSheets {
public:
    virtual ~CNvrSetupSheets();

    // Runs the system setting sheet (CDlgSetupPageSystemSetting) modally on the recorder object,
    // whose downloaded documents its pages read and edit in place. 1 (OK) when the user
    // confirmed: the recorder object then uploads the documents; anything else leaves them unsent.
    virtual int32_t m_F_n_RunSystemSetting(CWndNvrEmbedded* nvr, const std::string& title, int32_t firstPage) = 0;
    // Runs the system management sheet (CDlgSetupPageSystemManagement) modally on the recorder object.
    virtual void m_S_RunSystemManagement(CWndNvrEmbedded* nvr, const std::string& title, int32_t firstPage) = 0;

    // The sheets the recorder objects use (not owned; null to unregister), and the registered ones.
    // GUI thread only.
    static void s_S_Register(CNvrSetupSheets* sheets);
    static CNvrSetupSheets* s_F_p_Get();
};
