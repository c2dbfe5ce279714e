#pragma once
// "Division Management" and "Group Management": the divisions or groups of the working document
// in a checkable list, a name filter kept as a snapshot of ids, Add and Modify through the camera
// dialog of the same kind, Delete of the ticked rows or else the remembered one. The twins differ
// only by a table of values. GUI thread only.

#include "CDivGroupDlgBase.h"

#include <QStringList>

#include <memory>

class CDivGroupMangChannlDlg;
class CListCtrlEx;
class QLineEdit;
class QPushButton;

struct stDef_DivGroupListTable {
    struct Text {
        const char* key;
        const char* defaultText;
    };
    const char* sRoot;              // "/root/Division"
    const char* sKeyFormat;         // "D%03d"
    int nLimit;                     // 100 or 32
    bool bLayoutColumn;             // the division's layout name column
    int nNameWidth;
    int nRemarkWidth;
    bool bShowSelectionAlways;
    const char* sDialogId;
    const char* sGroupBoxId;
    const char* sListId;
    const char* sLabelId;
    const char* sEditId;
    const char* sFilterId;
    const char* sAddId;
    const char* sDeleteId;
    const char* sModifyId;
    Text title;
    Text label;
    Text groupBox;
    Text limitMessage;
    const char* sDeleteQuestionKey;
};

class CDivGroupMangDlg : public CDivGroupDlgBase {
    Q_OBJECT
public:
    ~CDivGroupMangDlg() override;

    void OnInitDialog() override;
    void OnBnClickedFilter();
    void OnBnClickedAdd();
    void OnBnClickedDelete();
    void OnBnClickedModify();
    void OnNMClickList();

    CListCtrlEx* m_F_p_List() const { return m_pList; }
    QLineEdit* m_F_p_FilterEdit() const { return m_pFilter; }
    int m_F_n_SelectedRow() const { return m_nSelectedRow; }
    void m_S_SetSelectedRow(int row) { m_nSelectedRow = row; }

protected:
    CDivGroupMangDlg(const stDef_DivGroupListTable& table, QWidget* parent);
    // The camera dialog of this kind for `id`, adding (mode 1) or modifying.
    virtual std::unique_ptr<CDivGroupMangChannlDlg> m_F_p_NewCameraDlg(const QString& id, bool add) = 0;

private:
    void m_S_FillList();
    void m_S_DeleteKey(const QString& key);
    int m_F_n_FirstSelectedRow() const;
    // Runs the camera dialog on a copy of the working document; true when it was taken back.
    bool m_F_b_RunCameraDlg(const QString& id, bool add);

    const stDef_DivGroupListTable& m_rTable;
    CListCtrlEx* m_pList;
    QLineEdit* m_pFilter;
    QPushButton* m_pFilterButton;
    QPushButton* m_pAdd;
    QPushButton* m_pDelete;
    QPushButton* m_pModify;
    int m_nSelectedRow = 0;
    bool m_bFilter = false;
    QStringList m_arFilterKeys;
};

class CDivisionMangDlg : public CDivGroupMangDlg {
    Q_OBJECT
public:
    explicit CDivisionMangDlg(QWidget* parent = nullptr);

protected:
    std::unique_ptr<CDivGroupMangChannlDlg> m_F_p_NewCameraDlg(const QString& id, bool add) override;
};

class CGroupMangDlg : public CDivGroupMangDlg {
    Q_OBJECT
public:
    explicit CGroupMangDlg(QWidget* parent = nullptr);

protected:
    std::unique_ptr<CDivGroupMangChannlDlg> m_F_p_NewCameraDlg(const QString& id, bool add) override;
};
