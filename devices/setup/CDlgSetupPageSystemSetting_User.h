#pragma once
// The "System Setting" sheet's page for the recorder's accounts ("/root/account" of SystemXML):
// a list of the accounts and a new-user row, and an edit area for the selected row (group, name,
// password, description, live and playback rights of cameras 1-16, four capabilities). Add,
// Modify and Delete write the document at once; the sheet's OK sends it. The first account keeps
// its name, group and rights: only its password and description change, and it is never deleted.
// The edit area follows the selected row, however the selection moved. GUI thread only.
//
// Object names: "ListUser", "Group", "UserName", "Password", "ConfirmPassword", "Description",
// "SelectAllLive", "SelectAllPlayback", the live boxes "1080".."1095", the playback boxes
// "1096".."1111", "Record", "Setting", "PTZ", "TwoWayAudio", "Add", "Modify", "Delete".

#include "RecorderPage.h"

#include <array>
#include <cstdint>
#include <string>

class CWndNvrEmbedded;
class CXmlObj;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_User : public dud::devices::RecorderPage {
public:
    static constexpr int32_t kCameraBoxes = 16;
    static constexpr int32_t kFirstLiveBoxId = 1080;
    static constexpr int32_t kFirstPlaybackBoxId = 1096;

    explicit CDlgSetupPageSystemSetting_User(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_User() override;

    void onInitDialog() override;

    // The edit area shows the selected row (also run after every operation).
    void OnNMClickListUser();
    void OnBnClickedSelectAllLive();
    void OnBnClickedSelectAllPlayback();
    void OnBnClickedAdd();
    void OnBnClickedModify();
    void OnBnClickedDelete();

private:
    CXmlObj* m_F_p_Doc() const;
    void m_S_BuildControls();
    // Rows of accounts 0 .. count - 1 and the new-user row; nothing selected.
    void m_S_FillList();
    bool m_F_b_IsNewUserRow(int32_t row) const;
    // Selects and focuses `row`, then shows it.
    void m_S_SelectAndShow(int32_t row);
    // The three input checks; false after its message (the selected row reselected).
    bool m_F_b_InputAccepted(int32_t ownRow);
    void m_S_ShowError(const char* key, const char* text);
    // Writes the edit area to account `number`; the rights strings start from account `rightsFrom`
    // (none when negative). Account 0 written over itself takes only password and description.
    void m_S_WriteAccount(int32_t number, int32_t rightsFrom);
    void m_S_SelectAll(QCheckBox* box, const std::array<QCheckBox*, kCameraBoxes>& boxes);
    void m_S_SetEditEnabled(bool group, bool name, bool others, bool selectAll, bool capabilities);

    QTableWidget* m_pList = nullptr;
    QComboBox* m_pGroup = nullptr;
    QLineEdit* m_pUserName = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QLineEdit* m_pConfirm = nullptr;
    QLineEdit* m_pDescription = nullptr;
    QCheckBox* m_pSelectAllLive = nullptr;
    QCheckBox* m_pSelectAllPlayback = nullptr;
    std::array<QCheckBox*, kCameraBoxes> m_arrLive{};
    std::array<QCheckBox*, kCameraBoxes> m_arrPlayback{};
    QCheckBox* m_pRecord = nullptr;
    QCheckBox* m_pSetting = nullptr;
    QCheckBox* m_pPTZ = nullptr;
    QCheckBox* m_pTwoWayAudio = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pModify = nullptr;
    QPushButton* m_pDelete = nullptr;
};
