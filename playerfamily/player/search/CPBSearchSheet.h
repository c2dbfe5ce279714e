#pragma once
// The modal search sheet: the normal and the simple page as two tabs; OK lets the shown page
// check the choice and write the result, and closes only when it accepts. Mode 0 chooses what to
// play, 1 what to back up, 2 what to export. GUI thread only.

#include "SearchPage.h"

#include <QDialog>

class CPBSearchDlg;
class CPBSearchDlg_Simple;
class QPushButton;
class QTabWidget;

class CPBSearchSheet : public QDialog {
    Q_OBJECT
public:
    CPBSearchSheet(MyLib::CEnvObj* env, bool console, int mode, const std::string& caption, QWidget* parent);
    ~CPBSearchSheet() override;

    CPBSearchDlg* m_F_p_Normal() const { return m_pNormal; }
    CPBSearchDlg_Simple* m_F_p_Simple() const { return m_pSimple; }
    QTabWidget* m_F_p_Tabs() const { return m_pTabs; }
    QPushButton* m_F_p_OkButton() const { return m_pOk; }
    const dud::player::SearchResult& m_F_r_Result() const { return m_result; }

    void accept() override;

private:
    dud::player::SearchResult m_result;
    QTabWidget* m_pTabs = nullptr;
    CPBSearchDlg* m_pNormal = nullptr;
    CPBSearchDlg_Simple* m_pSimple = nullptr;
    QPushButton* m_pOk = nullptr;
};

namespace dud::player {
// The sheet's title: text 2083 (search), 2142 (backup) or 2143 (export), then "(" + folder + ")"
// when a folder is selected.
std::string sheetTitle(MyLib::CEnvObj* env, int mode, const std::string& selectedFolder);
} // namespace dud::player
