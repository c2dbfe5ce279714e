#pragma once
// "NVR Management": the list of the managed recorders on a private working copy of the
// configuration. The caller loads the working document before exec() and takes it back only after
// Accepted; Cancel throws every change away. GUI thread only.

#include <common/CXmlObj.h>
#include <console/SystemXml.h>

#include <QDialog>
#include <QStringList>

#include <span>
#include <string>
#include <consoleshared/ChannelLimits.h>

class CListCtrlEx;
class QLineEdit;
class QPushButton;
class QWidget;

class QGroupBox;
class QLayout;

namespace dud::console {

using consoleshared::kMaxRecorders;

// The key the next added recorder gets: "N000" in an empty list, one above the largest number while
// that is below 16, else the smallest free number; "" with 16 recorders present.
std::string newRecorderKey(const CXmlObj& document);
// The element names among the children of `path` (text and comments left out), in document order.
QStringList childKeys(const CXmlObj& document, const std::string& path);
// The recorder keys under "/root/NVR", in document order.
QStringList recorderKeys(const CXmlObj& document);

// A column of the recorder dialogs' lists: its text key (null for the check-box column), the
// English text and the width.
struct ListColumn {
    const char* key;
    const char* defaultText;
    int width;
};
void insertColumns(CListCtrlEx& list, std::span<const ListColumn> columns);
// A push button named `id` with the console's picture `picture` and `text`.
QPushButton* pictureButton(QWidget* parent, const char* id, const QString& text, int picture);
// The list dialogs' layout: `group` holds the list over the `tools` row, OK and Cancel at the
// bottom right.
void layOutListDialog(QDialog* dialog, QGroupBox* group, QWidget* list, QLayout* tools, QPushButton* ok,
                      QPushButton* cancel);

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
