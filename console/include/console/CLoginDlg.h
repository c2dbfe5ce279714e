#pragma once
// The login dialog: account, masked password and "remember account". OK ends the dialog only
// after a successful login check (the account and its rights are then in the shared system
// record and the remembered account in system.xml); Cancel writes nine '0' rights.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids, kept as the widgets' object names.
    static constexpr int vs_nIdAccount = 1203;
    static constexpr int vs_nIdPassword = 1204;
    static constexpr int vs_nIdRemember = 1207;

    explicit CLoginDlg(QWidget* parent = nullptr);

    void accept() override;
    void reject() override;

private:
    void OnInitDialog();

    QLineEdit* m_editAccount;
    QLineEdit* m_editPassword;
    QCheckBox* m_chkRemember;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
};
