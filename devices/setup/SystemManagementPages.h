#pragma once
// The six pages of the "System Management" sheet. They show the recorder's maintenance functions
// with their texts and keep no values; only the System page's Backup does anything. Controls are
// built when a page is first shown. GUI thread only.
//
// Object names: every label "Label<role>", group box "Group<role>", button by its text key
// (the Snapshot page's two Delete buttons "DeleteSource" and "DeleteDestination"), and the
// System page's "Backup".

#include "RecorderPage.h"

class CWndNvrEmbedded;

class VESSAMON_EXPORT CDlgSetupPageSystemManagement_System : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemManagement_System(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemManagement_System() override;
    void onInitDialog() override;

    // Saves the recorder's configuration file ("cgi-bin/backup.cgi") where the operator chooses,
    // exactly the reply's body; a failed request or an unwritable file is reported.
    void OnBnClickedBackup();
    // The other maintenance buttons do nothing.
    void OnBnClickedFactoryDefault() {}
    void OnBnClickedRestore() {}
    void OnBnClickedBrowser() {}
    void OnBnClickedUpgrade() {}
    void OnBnClickedRestart() {}
};

class VESSAMON_EXPORT CDlgSetupPageSystemManagement_Disk : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemManagement_Disk(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemManagement_Disk() override;
    void onInitDialog() override;
};

class VESSAMON_EXPORT CDlgSetupPageSystemManagement_Snapshot : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemManagement_Snapshot(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemManagement_Snapshot() override;
    void onInitDialog() override;
};

class VESSAMON_EXPORT CDlgSetupPageSystemManagement_Event : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemManagement_Event(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemManagement_Event() override;
    void onInitDialog() override;
};

class VESSAMON_EXPORT CDlgSetupPageSystemManagement_Server : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemManagement_Server(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemManagement_Server() override;
    void onInitDialog() override;
};

class VESSAMON_EXPORT CDlgSetupPageSystemManagement_Joystick : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemManagement_Joystick(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemManagement_Joystick() override;
    void onInitDialog() override;
};
