/*
 * Runs a modal dialog of tabbed pages that are initialised late, each when it is first shown. Tab
 * changes, setActivePage() and the first show all lead to initPage(), which runs a page's
 * onInitDialog() once. OK asks the initialised pages in tab order to apply and stays open at the
 * first refusal, and Cancel tells the same pages to drop their work. Pages that were never shown
 * take part in neither.
 */
#include <devices/PropertySheet.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace dud::devices {

PropertyPage::PropertyPage() = default;

PropertyPage::~PropertyPage() = default;

PropertySheet::PropertySheet(const QString& caption, QWidget* parent, uint32_t startPage)
    : QDialog(parent), m_nStartPage(startPage) {
    setWindowTitle(caption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName(QStringLiteral("TabControl"));
    layout->addWidget(m_pTabs);
    auto* buttons = new QDialogButtonBox(this);
    m_pOk = buttons->addButton(QDialogButtonBox::Ok);
    m_pCancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_pOk->setObjectName(QStringLiteral("1"));
    m_pCancel->setObjectName(QStringLiteral("2"));
    layout->addWidget(buttons);
    connect(m_pOk, &QPushButton::clicked, this, &PropertySheet::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &PropertySheet::reject);
    connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int index) {
        // Adding the first tab already changes the current index, so without this test a page
        // would start before the sheet is shown.
        if (isVisible())
            initPage(index);
    });
}

PropertySheet::~PropertySheet() = default;

void PropertySheet::addPage(PropertyPage* page, const QString& label) {
    if (!page)
        return;
    page->m_pSheet = this;
    m_pTabs->addTab(page, label);
}

int32_t PropertySheet::pageCount() const {
    return m_pTabs->count();
}

PropertyPage* PropertySheet::page(int32_t index) const {
    return index >= 0 && index < pageCount() ? static_cast<PropertyPage*>(m_pTabs->widget(index)) : nullptr;
}

int32_t PropertySheet::activeIndex() const {
    return m_pTabs->currentIndex();
}

bool PropertySheet::setActivePage(int32_t index) {
    if (!page(index))
        return false;
    m_pTabs->setCurrentIndex(index);
    // setCurrentIndex() sends no signal when the page is already current, so initialisation is
    // asked for here too. After a real change the second call finds the page initialised and
    // returns.
    if (isVisible())
        initPage(index);
    return true;
}

void PropertySheet::initPage(int32_t index) {
    PropertyPage* p = page(index);
    if (!p || p->m_bInitialised)
        return;
    // Set before the call, so a page that changes tabs inside its onInitDialog() is not
    // initialised a second time.
    p->m_bInitialised = true;
    p->onInitDialog();
}

void PropertySheet::showEvent(QShowEvent* event) {
    if (!m_bShownOnce) {
        m_bShownOnce = true;
        if (page(int32_t(m_nStartPage))) {
            // Made current only: pages start after onInitDialog, which may choose another one.
            const QSignalBlocker quiet(m_pTabs);
            m_pTabs->setCurrentIndex(int32_t(m_nStartPage));
        }
        onInitDialog();
    }
    QDialog::showEvent(event);
    initPage(activeIndex());
}

void PropertySheet::accept() {
    for (int32_t i = 0; i < pageCount(); ++i) {
        PropertyPage* p = page(i);
        // Pages in front of the refusing one have already applied by then, and a later OK calls
        // their onApply() again, so onApply() must bear being repeated.
        if (p->m_bInitialised && !p->onApply()) {
            setActivePage(i);
            return;
        }
    }
    QDialog::accept();
}

void PropertySheet::reject() {
    for (int32_t i = 0; i < pageCount(); ++i) {
        PropertyPage* p = page(i);
        if (p->m_bInitialised)
            p->onCancel();
    }
    QDialog::reject();
}

void PropertySheet::closeAsCancel() {
    // Queued, so the calling code finishes before the dialog closes. The visibility test drops the
    // request if the sheet has been closed in the meantime.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible())
                reject();
        },
        Qt::QueuedConnection);
}

} // namespace dud::devices
