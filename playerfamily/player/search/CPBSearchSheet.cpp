/*
 * Puts the two search pages into one modal dialog and lets the visible one decide whether OK may
 * close it. Both pages receive the same result object, which the caller reads from the sheet
 * afterwards. The free function at the end builds a window title from the mode and the selected
 * folder.
 */
#include "CPBSearchSheet.h"

#include "CPBSearchDlg.h"
#include "CPBSearchDlg_Simple.h"
#include "JobRunner.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

CPBSearchSheet::CPBSearchSheet(MyLib::CEnvObj* env, bool console, int mode, const std::string& caption,
                               QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromStdString(caption));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
    // Created without a parent; addTab below hands both pages to the tab widget, which then owns
    // them.
    m_pNormal = new CPBSearchDlg(env, console, mode, caption, &m_result);
    m_pSimple = new CPBSearchDlg_Simple(env, console, mode, caption, &m_result);
    using dud::player::SearchPage;
    m_pTabs->addTab(m_pNormal, QString::fromStdString(SearchPage::text(env, "Normal", 2364, "Normal")));
    m_pTabs->addTab(m_pSimple, QString::fromStdString(SearchPage::text(env, "Simple", 2365, "Simple")));
    m_pTabs->setCurrentIndex(0);
    layout->addWidget(m_pTabs);
    auto* buttons = new QDialogButtonBox(this);
    m_pOk = buttons->addButton(QString::fromStdString(SearchPage::text(env, "OK", 2165, "OK")),
                               QDialogButtonBox::AcceptRole);
    m_pOk->setObjectName("1");
    QPushButton* cancel = buttons->addButton(QString::fromStdString(SearchPage::text(env, "Cancel", 2166, "Cancel")),
                                             QDialogButtonBox::RejectRole);
    cancel->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CPBSearchSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPBSearchSheet::reject);
    layout->addWidget(buttons);
}

CPBSearchSheet::~CPBSearchSheet() = default;

void CPBSearchSheet::accept() {
    // The tab widget returns a plain QWidget, hence the cast. If the page refuses the choice, the
    // base accept is not called and the sheet stays open for another try.
    auto* page = dynamic_cast<dud::player::SearchPage*>(m_pTabs->currentWidget());
    if (page && page->m_F_b_Apply())
        QDialog::accept();
}

namespace dud::player {

std::string sheetTitle(MyLib::CEnvObj* env, int mode, const std::string& selectedFolder) {
    static const int ids[3] = {2083, 2142, 2143};
    static const char* const english[3] = {"Search", "Backup", "Export"};
    // A mode outside 0 to 2 falls back to the search title instead of reading past the tables.
    const int m = mode >= 0 && mode < 3 ? mode : 0;
    std::string title = numberedText(env, ids[m], english[m]);
    // Only the text is cut to 200 bytes; the folder is added afterwards, so the whole title can be
    // longer.
    if (title.size() > 200)
        title.resize(200);
    if (!selectedFolder.empty())
        title += "(" + selectedFolder + ")";
    return title;
}

} // namespace dud::player

#include "moc_CPBSearchSheet.cpp"
