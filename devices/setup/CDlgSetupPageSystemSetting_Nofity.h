#pragma once
// The "System Setting" sheet's page for the servers the recorder notifies through
// ("/root/system/Notification" of SystemXML: SMTP, HTTP, FTP, TCP). The page shows the stored
// values and writes them all back in onApply (the sheet's OK); a page never shown writes nothing.
// GUI thread only.
//
// Object names: "SmtpServer", "SmtpPort", "SmtpAccount", "SmtpPassword", "ShowSmtpPassword",
// "From", "Subject", "Body", "SmtpRetry", "SendInterval", "SendMailWithoutPicture",
// "ServerRequireAuthentication", "ServerRequireSecureConnection", "SendTest"; "HttpIP",
// "HttpPort", "HttpAccount", "HttpPassword", "ShowHttpPassword", "CGI"; "FtpServer", "FtpPort",
// "FtpAccount", "FtpPassword", "ShowFtpPassword", "Path", "FtpRetry", "RecycleDays"; "TcpServer",
// "TcpPort".

#include "RecorderPage.h"

#include <cstdint>
#include <string>
#include <vector>

class CWndNvrEmbedded;
class CXmlObj;
class QCheckBox;
class QLineEdit;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_Nofity : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_Nofity(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_Nofity() override;

    void onInitDialog() override;
    // Writes every value; false (nothing written) when SystemXML is not open.
    bool onApply() override;

    void OnBnClickedShowSmtpPassword();
    void OnBnClickedShowHttpPassword();
    void OnBnClickedShowFtpPassword();
    void OnBnClickedSendTest();

    // One stored value and the control that shows it.
    struct Field {
        enum Kind { Edit, List, CheckedWhenZero, Check };
        Kind kind;
        const char* element;
        const char* attr;
        QWidget* control;
        int32_t defaultValue; // lists and boxes
        std::string stored;   // a list's stored value, written back when no entry matches it
    };

private:
    CXmlObj* m_F_p_Doc() const;
    void m_S_BuildControls();
    void m_S_Load(const CXmlObj& doc);

    std::vector<Field> m_vFields; // in the order of writing
    QLineEdit* m_pSmtpPassword = nullptr;
    QLineEdit* m_pHttpPassword = nullptr;
    QLineEdit* m_pFtpPassword = nullptr;
    QCheckBox* m_pShowSmtp = nullptr;
    QCheckBox* m_pShowHttp = nullptr;
    QCheckBox* m_pShowFtp = nullptr;
};
