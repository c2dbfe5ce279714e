#pragma once
// The "System Setting" sheet's page for the recorder's mail recipients ("/root/EMail" of
// EMailXML): a list of the entries and the four edits of the selected one. Add, Modify and Delete
// write the document at once; the sheet's OK sends it. The edits follow the selected row, however
// the selection moved. GUI thread only.
//
// Object names: "ListMail", "Name", "Phone", "EMail", "Remark", "Add", "Modify", "Delete".

#include "RecorderPage.h"

#include <cstdint>

class CWndNvrEmbedded;
class CXmlObj;
class QLineEdit;
class QPushButton;
class QTableWidget;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_AddrBook : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_AddrBook(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_AddrBook() override;

    void onInitDialog() override;

    // The edits show the selected row (also run after every operation).
    void OnNMClickListMail();
    void OnBnClickedAdd();
    void OnBnClickedModify();
    void OnBnClickedDelete();

private:
    CXmlObj* m_F_p_Doc() const;
    void m_S_BuildControls();
    void m_S_FillList();
    void m_S_SelectAndShow(int32_t row);
    // Name and E-Mail filled, and E-Mail on no row but `ownRow`; false after its message.
    bool m_F_b_InputAccepted(int32_t ownRow, const char* duplicateText);
    void m_S_WriteEntry(int32_t number);

    QTableWidget* m_pList = nullptr;
    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pPhone = nullptr;
    QLineEdit* m_pEMail = nullptr;
    QLineEdit* m_pRemark = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pModify = nullptr;
    QPushButton* m_pDelete = nullptr;
};
