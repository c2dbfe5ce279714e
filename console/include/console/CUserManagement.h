#pragma once
// The user management dialog and the login checks of the console. Users live in system.xml
// ("/root/System/User/U%03d", attribute Data: "account:password" enciphered, Group, Remark and
// Privilege, nine '1'/'0' rights). The dialog edits a working copy filled by its opener and saves
// it at OK; the static checks read and change the environment's in-memory system.xml and save it
// when they make the default account. GUI thread only.

#include <QDialog>
#include <QString>

#include <array>
#include <memory>
#include <string>

class CListCtrlEx;
class CXmlObj;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CUserManagement : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* vs_sDefaultAccount = "admin";
    static constexpr const char* vs_sAllRights = "111111111";
    static constexpr const char* vs_sNoRights = "000000000";
    static constexpr int vs_nRights = 9;
    static constexpr int vs_nMaxUsers = 10;
    // The longest account the shared system record holds.
    static constexpr int vs_nMaxAccount = 31;

    // Control ids, kept as the widgets' object names.
    static constexpr int vs_nIdList = 1228;
    static constexpr int vs_nIdGroup = 1229;
    static constexpr int vs_nIdAccount = 1230;
    static constexpr int vs_nIdPassword = 1231;
    static constexpr int vs_nIdReconfirm = 1232;
    static constexpr int vs_nIdRemark = 1233;
    static constexpr int vs_nIdAuto = 1240;
    static constexpr int vs_nIdAutoAccount = 1241;
    static constexpr int vs_nIdAutoPassword = 1242;
    static constexpr int vs_nIdAdd = 1243;
    static constexpr int vs_nIdModify = 1244;
    static constexpr int vs_nIdDelete = 1245;
    static constexpr int vs_nIdClear = 1259;
    // The rights' check boxes in the order of their characters in Privilege.
    static constexpr std::array<int, 9> vs_nIdRights = {1234, 1235, 1291, 1236, 1258, 1237, 1238, 1292, 1239};

    explicit CUserManagement(QWidget* parent = nullptr);
    ~CUserManagement() override;

    // The working document; the opener fills it, then calls OnInitDialog before exec.
    CXmlObj& m_F_r_Document() { return *m_pXml; }
    void OnInitDialog();
    // The new rights of the logged-in account, applied at OK; empty when it was not modified.
    const std::string& m_F_s_PendingRights() const { return m_sPendingRights; }

    void OnNMClickList();
    void OnCbnSelchangeGroup();
    void OnBnClickedAuto();
    void OnBnClickedAdd();
    void OnBnClickedModify();
    void OnBnClickedDelete();
    void OnBnClickedClear();
    // Writes the automatic login, saves the working document as system.xml (a failure is reported)
    // and applies the pending rights.
    void accept() override;

    // The default account's password: setting "DefaultPassword" of key "Login" in the console's
    // settings store, "tessmor" when unset.
    static std::string s_F_s_DefaultPassword();

    // True when a user of system.xml has exactly this account and password (the first in document
    // order wins); `rights` is then its Privilege, padded with '0' or cut to nine characters. With
    // no user at all the default account is made and saved first (a failed save is reported over
    // `parent`), and only the default pair matches, with all rights.
    static bool s_F_b_CheckLogin(const std::string& account, const std::string& password, std::string& rights,
                                 QWidget* parent = nullptr);

    // The automatic login of Login/Auto, AutoUID, AutoPWD: on a match the account and its rights are
    // written into the shared system record and true is returned; otherwise nothing is written.
    static bool s_F_b_AutoLogin(QWidget* parent = nullptr);

    // Writes the logged-in account (at most 31 characters) and the rights into the shared system
    // record; false when the record is not available.
    static bool s_F_b_WriteLogin(const std::string& account, const std::string& rights);
    // Writes nine '0' rights; the account stays.
    static bool s_F_b_WriteNoRights();

private:
    static void s_S_CreateDefaultAccount(QWidget* parent);

    int m_F_n_SelectedRow() const;
    int m_F_n_SelectedGroup() const;
    std::string m_F_s_RightsFromBoxes() const;
    void m_S_SetRightsEnabled(bool enabled);
    void m_S_Error(const char* key, const char* defaultText);
    void m_S_SetRow(int row, const std::string& account, int group, const std::string& remark, int id);

    std::unique_ptr<CXmlObj> m_pXml;
    std::string m_sPendingRights;
    CListCtrlEx* m_pList;
    QComboBox* m_pGroup;
    QLineEdit* m_pAccount;
    QLineEdit* m_pPassword;
    QLineEdit* m_pReconfirm;
    QLineEdit* m_pRemark;
    std::array<QCheckBox*, 9> m_pRights{};
    QCheckBox* m_pAuto;
    QLineEdit* m_pAutoAccount;
    QLineEdit* m_pAutoPassword;
    QPushButton* m_pAdd;
    QPushButton* m_pModify;
    QPushButton* m_pDelete;
    QPushButton* m_pClear;
};
