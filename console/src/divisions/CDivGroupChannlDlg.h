#pragma once
// The camera dialogs of one division or group: id, name, remark (and the division's layout), the
// cameras it holds, the recorders and the enabled cameras of the chosen recorder; Add takes the
// ticked cameras (or the selected one) up to the limit, Remove the ticked entries (or the selected
// one), OK checks and writes the element. The twins differ only by a table of values.
// GUI thread only.

#include "CDivGroupDlgBase.h"

#include <QString>

class CListCtrlEx;
class QComboBox;
class QLineEdit;
class QPushButton;

struct stDef_DivGroupChannlTable {
    struct Text {
        const char* key;
        const char* defaultText;
    };
    const char* sRoot;          // "/root/Division"
    bool bDivision;             // layout box, DivType, the layout's tile limit, the id as name default
    const char* sDialogId;
    const char* sConfigBoxId;
    const char* sIdLabelId;
    const char* sIdEditId;
    const char* sNameLabelId;
    const char* sNameEditId;
    const char* sRemarkLabelId;
    const char* sRemarkEditId;
    const char* sCameraBoxId;
    const char* sAssignedLabelId;
    const char* sAssignedId;
    const char* sNvrLabelId;
    const char* sNvrId;
    const char* sNvrCamLabelId;
    const char* sNvrCamId;
    const char* sAddId;
    const char* sRemoveId;
    Text title;
    Text addTitle;
    Text modifyTitle;
    Text configuration;
    Text idText;
    Text nameText;
    Text settingCamera;
    Text cameraList;
    const char* sNvrNumberKey;
    const char* sCamNumberKey;
};

class CDivGroupMangChannlDlg : public CDivGroupDlgBase {
    Q_OBJECT
public:
    static constexpr int vs_nGroupLimit = 64;
    ~CDivGroupMangChannlDlg() override;

    // The id edited and whether it is new (mode 1) or exists (mode 0); before OnInitDialog.
    void m_S_SetID(const QString& id, bool add);
    void OnInitDialog() override;

    void OnBnClickedAdd();
    void OnBnClickedRemove();
    void accept() override;            // OK
    void OnNMClickAssigned();
    void OnNMClickNvr();
    void OnNMClickNvrCamera();
    void OnCbnSelchangeLayout();

    // The most entries the element may hold: the chosen layout's tiles (0 with none chosen) or 64.
    int m_F_n_Limit() const;
    CListCtrlEx* m_F_p_Assigned() const { return m_pAssigned; }
    CListCtrlEx* m_F_p_Nvr() const { return m_pNvr; }
    CListCtrlEx* m_F_p_NvrCamera() const { return m_pNvrCam; }
    QLineEdit* m_F_p_IdEdit() const { return m_pId; }
    QLineEdit* m_F_p_NameEdit() const { return m_pName; }
    QLineEdit* m_F_p_RemarkEdit() const { return m_pRemark; }
    QComboBox* m_F_p_Layout() const { return m_pLayout; }   // null in the group dialog
    QPushButton* m_F_p_AddButton() const { return m_pAdd; }
    QPushButton* m_F_p_RemoveButton() const { return m_pRemove; }

protected:
    CDivGroupMangChannlDlg(const stDef_DivGroupChannlTable& table, QWidget* parent);

private:
    void m_S_FillAssigned();
    void m_S_FillNvr();
    void m_S_FillNvrCamera();
    void m_S_UpdateAdd();
    std::string m_F_s_Path() const;
    static int s_F_n_FirstSelectedRow(const CListCtrlEx* list);
    static void s_S_SelectRow(CListCtrlEx* list, int row);

    const stDef_DivGroupChannlTable& m_rTable;
    QString m_sID;
    bool m_bAdd = false;
    int m_nAssignedRow = 0;
    int m_nNvrRow = 0;
    int m_nNvrCamRow = 0;
    QLineEdit* m_pId;
    QLineEdit* m_pName;
    QLineEdit* m_pRemark;
    QComboBox* m_pLayout = nullptr;
    CListCtrlEx* m_pAssigned;
    CListCtrlEx* m_pNvr;
    CListCtrlEx* m_pNvrCam;
    QPushButton* m_pAdd;
    QPushButton* m_pRemove;
};

class CDivisionMangChannlDlg : public CDivGroupMangChannlDlg {
    Q_OBJECT
public:
    explicit CDivisionMangChannlDlg(QWidget* parent = nullptr);
};

class CGroupMangChannlDlg : public CDivGroupMangChannlDlg {
    Q_OBJECT
public:
    explicit CGroupMangChannlDlg(QWidget* parent = nullptr);
};
