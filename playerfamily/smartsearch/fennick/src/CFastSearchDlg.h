#pragma once
// The sequential search: the span cut into slices, one thumbnail per slice on the grid, the time
// bar above it, two marks, Search and Pre Search to drill down and back, Detail Picture for every
// frame of a short marked span; returns the chosen time. GUI thread only.

#include "CFastViewCtrl.h"
#include "CTimeBar.h"
#include "SearchSupport.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace MyLib {

class CFastSecDlg;

class CFastSearchDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kGridWidth = 800;
    static constexpr int kGridHeight = 600;

    CFastSearchDlg(dud::fennick::SearchEnvironment& env, int channel, uint64_t start, uint64_t end, void* owner,
                   SearchEventCallback callback);
    ~CFastSearchDlg() override;

    // Before the modal run: the controls, captions, time bar and the timer of the first division.
    void init();
    // The time the opening call returns: 0 unless OK; else the later mark.
    uint64_t result() const;

    // The call set's view of the dialog.
    int channel() const { return m_nChannel; }
    bool perSecondOpen() const { return m_pSecDlg != nullptr; }
    SearchTimeArray* timeArray() { return m_pSecDlg ? &m_arrSecTimes : &m_oCtrl.times(); }
    void storePicture(int index, uint64_t time, const void* header, const uint8_t* pixels);

    CFastViewCtrl& grid() { return m_oCtrl; }
    CTimeBar* timeBar() const { return m_pBar; }
    CPopupView* popup() const { return m_pPopup; }
    CFastSecDlg* perSecondDialog() const { return m_pSecDlg.get(); }
    QWidget* gridArea() const { return m_pGridArea; }
    QLabel* selectionLabel() const { return m_pSelection; }
    QPushButton* button(int id) const;
    QComboBox* gridList() const { return m_pGridList; }
    QComboBox* countList() const { return m_pCountList; }
    QCheckBox* popupCheck() const { return m_pShowPopup; }

    // Commands.
    void newDivision();
    void search();
    void preSearch();
    void detailPicture();
    void layoutGrid(int n);
    void refresh();

private:
    void callBack();
    void applyPageButtons(const CFastViewCtrl::PageButtons& state);

    dud::fennick::SearchEnvironment& m_env;
    int m_nChannel;
    uint64_t m_nStart;
    uint64_t m_nEnd;
    void* m_pOwner;
    SearchEventCallback m_pCallback;
    CFastViewCtrl m_oCtrl;
    CTimeBar* m_pBar = nullptr;
    CPopupView* m_pPopup = nullptr;
    std::unique_ptr<CFastSecDlg> m_pSecDlg;
    SearchTimeArray m_arrSecTimes;
    int m_nCount = 16;
    QTimer m_tmrFirst;

    QWidget* m_pGridArea = nullptr;
    QLabel* m_pSelection = nullptr;
    QLabel* m_pStartLabel = nullptr;
    QLabel* m_pEndLabel = nullptr;
    QLabel* m_pGridLabel = nullptr;
    QLabel* m_pCountLabel = nullptr;
    QCheckBox* m_pShowPopup = nullptr;
    QComboBox* m_pGridList = nullptr;
    QComboBox* m_pCountList = nullptr;
    QPushButton* m_pDetail = nullptr;
    QPushButton* m_pPreSearch = nullptr;
    QPushButton* m_pSearch = nullptr;
    QPushButton* m_pFirst = nullptr;
    QPushButton* m_pPre = nullptr;
    QPushButton* m_pNext = nullptr;
    QPushButton* m_pLast = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};

} // namespace MyLib
