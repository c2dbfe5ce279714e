#pragma once
// The property sheets of the recorder setup and camera pages: a dialog with a tab per page and OK
// and Cancel (no Apply, no Help). A page initialises (onInitDialog) the first time its tab is shown
// while the sheet is visible. OK runs onApply of the initialised pages in tab order; a page that
// answers false becomes the current tab and the sheet stays open. Cancel, Escape and closing the
// window run onCancel of the initialised pages. GUI thread only.
//
// Object names: the OK button "1", the Cancel button "2", the tab control "TabControl".

#include <devices/VessamonExport.h>

#include <QDialog>

#include <cstdint>

class QPushButton;
class QTabWidget;

namespace dud::devices {

class PropertySheet;

class VESSAMON_EXPORT PropertyPage : public QWidget {
public:
    PropertyPage();
    ~PropertyPage() override;

    // Once, the first time the page's tab is shown: builds and fills the page.
    virtual void onInitDialog() {}
    // OK on the sheet: takes the page's values; false keeps the sheet open on this page.
    virtual bool onApply() { return true; }
    // Cancel or closing the sheet.
    virtual void onCancel() {}

    bool isInitialised() const { return m_bInitialised; }
    // The sheet the page was added to; null before.
    PropertySheet* sheet() const { return m_pSheet; }

private:
    friend class PropertySheet;
    bool m_bInitialised = false;
    PropertySheet* m_pSheet = nullptr;
};

class VESSAMON_EXPORT PropertySheet : public QDialog {
public:
    // `startPage` is the tab shown first unless onInitDialog chooses another.
    PropertySheet(const QString& caption, QWidget* parent, uint32_t startPage);
    ~PropertySheet() override;
    PropertySheet(const PropertySheet&) = delete;
    PropertySheet& operator=(const PropertySheet&) = delete;

    // Adds a page as the last tab; the tab control becomes its parent (the caller may still delete
    // it, which removes its tab).
    void addPage(PropertyPage* page, const QString& label = {});
    int32_t pageCount() const;
    // Null outside 0 .. pageCount() - 1.
    PropertyPage* page(int32_t index) const;
    int32_t activeIndex() const;
    // Shows the tab of `index` (initialising its page when the sheet is visible); false outside.
    bool setActivePage(int32_t index);

    QTabWidget* tabControl() const { return m_pTabs; }
    QPushButton* okButton() const { return m_pOk; }
    QPushButton* cancelButton() const { return m_pCancel; }

    // Ends the sheet as Cancel does once the current event is handled, so that a dialog opened
    // from a page can close the sheet beneath it after it has closed itself. Nothing when the
    // sheet has ended or is gone by then.
    void closeAsCancel();

    void accept() override;
    void reject() override;

protected:
    // Once, just before the sheet is first shown (after the start page was made current).
    virtual void onInitDialog() {}
    void showEvent(QShowEvent* event) override;

private:
    void initPage(int32_t index);

    QTabWidget* m_pTabs = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    uint32_t m_nStartPage = 0;
    bool m_bShownOnce = false;
};

} // namespace dud::devices
