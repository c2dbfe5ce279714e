#pragma once
// The "System Management" sheet of an embedded recorder: six pages (System, Disk Management,
// Snapshot, Event Snapshot, Samba Server, Joystick) that lay out the recorder's maintenance
// functions. The one working action is the System page's Backup, which saves the recorder's
// configuration file where the operator chooses. No page reads or writes the recorder object's
// setting documents, and the sheet sends nothing on OK or Cancel. GUI thread only.

#include <devices/PropertySheet.h>

#include <cstdint>

class CEnvObj;
class CWndNvrEmbedded;
class CDlgSetupPageSystemManagement_System;
class CDlgSetupPageSystemManagement_Disk;
class CDlgSetupPageSystemManagement_Snapshot;
class CDlgSetupPageSystemManagement_Event;
class CDlgSetupPageSystemManagement_Server;
class CDlgSetupPageSystemManagement_Joystick;

class VESSAMON_EXPORT CDlgSetupPageSystemManagement : public dud::devices::PropertySheet {
public:
    // The six pages on the recorder object (its window is the parent); the sheet opens on the
    // System page whatever `nStartPage` says.
    CDlgSetupPageSystemManagement(CWndNvrEmbedded* pNvrEmbedded, const QString& caption, uint32_t nStartPage);
    ~CDlgSetupPageSystemManagement() override;

    CWndNvrEmbedded* m_pNvrEmbedded = nullptr; // not owned
    CEnvObj* m_pEnvObj = nullptr;              // the recorder object's; not owned
    CDlgSetupPageSystemManagement_System* m_pPageSystem = nullptr;
    CDlgSetupPageSystemManagement_Disk* m_pPageDisk = nullptr;
    CDlgSetupPageSystemManagement_Snapshot* m_pPageSnapshot = nullptr;
    CDlgSetupPageSystemManagement_Event* m_pPageEvent = nullptr;
    CDlgSetupPageSystemManagement_Server* m_pPageServer = nullptr;
    CDlgSetupPageSystemManagement_Joystick* m_pPageJoystick = nullptr;

protected:
    // Title, button texts, the System tab made current and the six tab labels.
    void onInitDialog() override;
};
