#pragma once
// "NVR Management": the list of the managed recorders on a private working copy of the
// configuration. The caller loads the working document before exec() and takes it back only after
// Accepted; Cancel throws every change away. GUI thread only.

#include "RecorderDialogParts.h"

#include <common/CXmlObj.h>
#include <console/SystemXml.h>

#include <QDialog>
#include <QStringList>

class CListCtrlEx;
class QLineEdit;
class QPushButton;

namespace dud::console {

// Loads a recorder dialog's working document from `from`, fills the dialog and runs it; true
// after its OK (the caller then takes the working document).
template <class Dialog>
bool runOnCopy(const CXmlObj& from, Dialog& dialog)
{
    if (!beginEdit(from, dialog.m_F_r_Document()))
        return false;
    dialog.OnInitDialog();
    return dialog.exec() == QDialog::Accepted;
}

} // namespace dud::console

class CNvrMangDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNvrMangDlg(QWidget* parent = nullptr);
    ~CNvrMangDlg() override;

    CXmlObj& m_F_r_Document() { return m_objXml; }
    // Fills the list from the working document; call after loading it.
    void OnInitDialog();

    void OnBnClickedAdd();
    void OnBnClickedModify();
    void OnBnClickedRemove();
    void OnBnClickedFilter();
    void OnBnClickedSearch();
    void OnNMClickList();
    void reject() override;

    int m_F_n_SelectedRow() const { return m_nSelectedRow; }
    CListCtrlEx* m_F_p_List() const { return m_pList; }

private:
    void m_S_Refresh();
    void m_S_RemoveKey(const QString& key);
    // Runs the setting dialog on `key` and a copy of the working document; true after its OK.
    bool m_F_b_EditRecorder(const QString& key);

    CListCtrlEx* m_pList;
    QLineEdit* m_pFilter;
    QPushButton* m_pFilterButton;
    QPushButton* m_pAdd;
    QPushButton* m_pRemove;
    QPushButton* m_pModify;
    QPushButton* m_pSearch;
    int m_nSelectedRow = 0;
    bool m_bFilter = false;
    QStringList m_arFilterKeys;
    CXmlObj m_objXml;
};
