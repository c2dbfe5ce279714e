#pragma once
// The "System Setting" sheet's page for the recorder's name, clock, monitor, KIRV, automatic
// login and log retention settings from SystemXML "/root/system", with the model, version and
// KIRV id of the systeminfo reply. SystemXML changes only in onApply. "Setting" opens the date
// and time dialog, which acts on the recorder at once; the KIRV Test asks the KIRV host itself.
//
// Object names of the controls: "Model", "Version", "DeviceTitle"; "CurrentDate", "CurrentTime",
// "Manual", "NTP", "Setting", "NTPServer", "NTPTest", "NTPSyncInterval", "TimeZone" and the
// daylight controls of DaylightControls; "AutoFullScreen", "Language", "AutoSwitch"; "KIRVEnable",
// "KIRV", "KIRVTest"; "AutoLoginEnable", "AutoLoginUser", "AutoLoginPassword"; "SystemLog",
// "EventLog", "BitrateLog".

#include "RecorderPage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CWndNvrEmbedded;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace dud::devices {
class DaylightControls;
}

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_System : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_System(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_System() override;

    // Builds the controls; when SystemXML and the systeminfo reply are both open, fills them and
    // runs the enabling rules.
    void onInitDialog() override;
    // Writes the controls into SystemXML; false (nothing written) when it is not open.
    bool onApply() override;

private:
    void m_S_Build();
    void m_S_Fill();
    void m_S_FillLanguages();
    void OnAdjust();
    void OnKIRV();
    void OnAutoLogin();
    void OnSetting();
    void OnKIRVTest();

    // Adjust mode as stored, until a radio button is clicked.
    int32_t m_nAdjust = 0;

    QLineEdit* m_pModel = nullptr;
    QLineEdit* m_pVersion = nullptr;
    QLineEdit* m_pDeviceTitle = nullptr;
    QDateEdit* m_pCurrentDate = nullptr;
    QTimeEdit* m_pCurrentTime = nullptr;
    QRadioButton* m_pManual = nullptr;
    QRadioButton* m_pNTP = nullptr;
    QButtonGroup* m_pAdjustGroup = nullptr;
    QPushButton* m_pSetting = nullptr;
    QLineEdit* m_pNTPServer = nullptr;
    QPushButton* m_pNTPTest = nullptr;
    QComboBox* m_pNTPSyncInterval = nullptr;
    QComboBox* m_pTimeZone = nullptr;
    std::unique_ptr<dud::devices::DaylightControls> m_pDaylight;
    QCheckBox* m_pAutoFullScreen = nullptr;
    QComboBox* m_pLanguage = nullptr;
    QComboBox* m_pAutoSwitch = nullptr;
    QCheckBox* m_pKIRV = nullptr;
    QLineEdit* m_pKIRVID = nullptr;
    QPushButton* m_pKIRVTest = nullptr;
    QCheckBox* m_pAutoLogin = nullptr;
    QLineEdit* m_pAutoLoginUser = nullptr;
    QLineEdit* m_pAutoLoginPassword = nullptr;
    QComboBox* m_pSystemLog = nullptr;
    QComboBox* m_pEventLog = nullptr;
    QComboBox* m_pBitrateLog = nullptr;

    // The list values as read at opening, written back for a list left without a selection; none
    // when the page was never filled.
    struct StoredLists {
        int32_t ntpSyncInterval = 0;
        int32_t timeZone = 0;
        int32_t autoSwitchMs = 0;
        int32_t systemLog = 0;
        int32_t eventLog = 0;
        int32_t bitrateLog = 0;
        std::string language;
    };
    std::optional<StoredLists> m_stStored;
};
