#pragma once
// The camera template dialog of the Camera page: the stream settings and the account new cameras
// are given. It reads and writes no document; the Camera page fills the members before the run
// and reads them back after OK (Cancel changes no member). A list without a selection gives -1
// (Rate Control: 0). Quality is enabled for EVBR only.
//
// Object names: "Resolution", "FPS", "RateControl", "Quality", "Account", "Password",
// "ShowPassword", the buttons "1" (OK) and "2" (Cancel).

#include <devices/VessamonExport.h>

#include <QDialog>
#include <QString>

#include <cstdint>

class CWndNvrEmbedded;
class QCheckBox;
class QComboBox;
class QLineEdit;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_Camera_Template : public QDialog {
public:
    explicit CDlgSetupPageSystemSetting_Camera_Template(QWidget* parent = nullptr);
    ~CDlgSetupPageSystemSetting_Camera_Template() override;

    // Builds and fills the controls from the members and runs the dialog modally.
    int exec() override;

    // The template lists, shared with the Camera page: "MAX", "5M" .. "VGA" and "MAX", "5" .. "30".
    static void s_S_FillResolution(QComboBox* combo);
    static void s_S_FillFPS(QComboBox* combo);

    CWndNvrEmbedded* m_pNvrEmbedded = nullptr; // not owned
    int32_t m_nResolution = 0; // 0 "MAX" .. 5 "VGA"
    int32_t m_nFPS = 0;        // 0 "MAX", 1 "5" .. 6 "30"
    int32_t m_nRateCtrl = 0;   // 1 CBR, 2 EVBR; 0 opens on EVBR
    int32_t m_nQuality = 0;    // index in "100", "99" .. "1"
    QString m_strAccount;
    QString m_strPassword;

private:
    void OnInitDialog();
    void OnRateControlChanged();
    void OnShowPassword();
    void OnOK();

    QComboBox* m_pResolution = nullptr;
    QComboBox* m_pFPS = nullptr;
    QComboBox* m_pRateControl = nullptr;
    QComboBox* m_pQuality = nullptr;
    QLineEdit* m_pAccount = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QCheckBox* m_pShowPassword = nullptr;
    bool m_bInitialised = false;
};
