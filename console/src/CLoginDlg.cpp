/*
 * Asks for an account and password and turns a correct pair into the console's login. The
 * constructor builds the controls, sets their texts and then fills in the remembered account. OK
 * checks the entries, writes the login and the remember choice and saves system.xml; Cancel writes
 * a login without rights. The configuration values are read and set here under the environment's
 * lock.
 */
#include <console/CLoginDlg.h>

#include <console/CUserManagement.h>
#include <console/SystemXml.h>

#include "ConsoleResources.h"
#include "ConsoleTexts.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/Prompts.h>

#include <common/CXmlObj.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using dud::console::ConsoleTexts;

CLoginDlg::CLoginDlg(QWidget* parent) : QDialog(parent) {
    dud::console::initConsoleResources();
    setModal(true);
    auto* group = new QGroupBox(this);
    group->setObjectName("1260");
    auto* labelAccount = new QLabel(group);
    labelAccount->setObjectName("1205");
    auto* labelPassword = new QLabel(group);
    labelPassword->setObjectName("1206");
    m_editAccount = new QLineEdit(group);
    m_editAccount->setObjectName(QString::number(vs_nIdAccount));
    m_editPassword = new QLineEdit(group);
    m_editPassword->setObjectName(QString::number(vs_nIdPassword));
    // Password mode also keeps the text from being copied or dragged out.
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_chkRemember = new QCheckBox(group);
    m_chkRemember->setObjectName(QString::number(vs_nIdRemember));

    auto* grid = new QGridLayout(group);
    grid->addWidget(labelAccount, 0, 0);
    grid->addWidget(m_editAccount, 0, 1);
    grid->addWidget(labelPassword, 1, 0);
    grid->addWidget(m_editPassword, 1, 1);
    grid->addWidget(m_chkRemember, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    m_btnOk = new QPushButton(this);
    m_btnOk->setObjectName("1");
    // Enter in either field presses OK.
    m_btnOk->setDefault(true);
    m_btnOk->setIcon(QIcon(":/console/400.png"));
    m_btnCancel = new QPushButton(this);
    m_btnCancel->setObjectName("2");
    m_btnCancel->setIcon(QIcon(":/console/403.png"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_btnOk, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_btnCancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CLoginDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CLoginDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    // The dialog keeps the size its layout asks for, so longer texts in another language widen it
    // and the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setWindowTitle(ConsoleTexts::text("Login", "Login"));
    group->setTitle(ConsoleTexts::text("Login", "Login"));
    labelAccount->setText(ConsoleTexts::text("Account", "Account") + " : ");
    labelPassword->setText(ConsoleTexts::text("Password", "Password") + " : ");
    m_chkRemember->setText(ConsoleTexts::text("Rember", "Rember Account"));
    m_btnOk->setText(ConsoleTexts::text("OK", "OK"));
    m_btnCancel->setText(ConsoleTexts::text("Cancel", "Cancel"));
    m_editAccount->setMinimumWidth(200);
    OnInitDialog();
}

void CLoginDlg::OnInitDialog() {
    m_editAccount->clear();
    m_editPassword->clear();
    auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
    const CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
    // Only a stored 1 fills in the account; the cursor then starts in the password field, the one
    // entry still to be made.
    if (xml->m_F_n_GetValueInt("/root/Login", "Remember", 0) == 1) {
        m_chkRemember->setChecked(true);
        m_editAccount->setText(QString::fromStdString(xml->m_F_s_GetValue("/root/Login", "RememberUID", "")));
        m_editPassword->setFocus();
    }
}

void CLoginDlg::accept() {
    const std::string account = m_editAccount->text().toStdString();
    const std::string password = m_editPassword->text().toStdString();
    std::string rights;
    // A wrong pair returns before anything is written and leaves the dialog open for another try.
    if (!CUserManagement::s_F_b_CheckLogin(account, password, rights, this)) {
        dud::consoleshared::Prompts::show(this, ConsoleTexts::text("Error", "Error"),
                                          ConsoleTexts::text("Incorrect", "Account Or Password Incorrect!"));
        return;
    }
    CUserManagement::s_F_b_WriteLogin(account, rights);
    {
        // The lock ends with this block, so it is not held by this method while saveSystemXml may
        // wait in its message box.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
        xml->m_F_b_SetValue("/root/Login", "Remember", m_chkRemember->isChecked() ? 1 : 0);
        xml->m_F_b_SetValue("/root/Login", "RememberUID", account);
    }
    // The result is not needed: the call reports a failure itself, and the login goes ahead with
    // the changes in memory.
    dud::console::saveSystemXml(this);
    QDialog::accept();
}

// Esc and the window's close button end here too, so leaving the dialog without a login also
// writes the missing rights.
void CLoginDlg::reject() {
    CUserManagement::s_F_b_WriteNoRights();
    QDialog::reject();
}
