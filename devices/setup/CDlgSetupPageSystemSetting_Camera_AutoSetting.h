#pragma once
// The filter dialog of an Auto Setting run on the Camera page: a model, an address and a MAC text
// that a found camera must contain to be added. It reads and writes no document; the Camera page
// sets the recorder object before the run and takes the three filters after OK, in capitals. The
// address filter loses its trailing zero parts ("192.168.1.0" gives "192.168.1"); all four zero
// stays "0.0.0.0", which means no address filter.
//
// Object names: "Model", "IP" (an IpAddressEdit), "MAC", the buttons "1" (OK) and "2" (Cancel).

#include <devices/VessamonExport.h>

#include <QDialog>
#include <QString>

class CWndNvrEmbedded;
class QLineEdit;

namespace dud::devices {
class IpAddressEdit;
}

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_Camera_AutoSetting : public QDialog {
public:
    explicit CDlgSetupPageSystemSetting_Camera_AutoSetting(QWidget* parent = nullptr);
    ~CDlgSetupPageSystemSetting_Camera_AutoSetting() override;

    // Builds the controls with the recorder object's texts and runs the dialog modally.
    int exec() override;

    // "a.b.c.d" without its trailing zero parts; "0.0.0.0" when all four are zero.
    static QString s_F_s_AddressFilter(const QString& address);

    CWndNvrEmbedded* m_pNvrEmbedded = nullptr; // not owned
    QString m_strModel;
    QString m_strIP;
    QString m_strMAC;

private:
    void OnInitDialog();
    void OnOK();

    QLineEdit* m_pModel = nullptr;
    dud::devices::IpAddressEdit* m_pIP = nullptr;
    QLineEdit* m_pMAC = nullptr;
    bool m_bInitialised = false;
};
