#pragma once
// The Schedule page's "Setting" dialog for one recording period: start and end, pre- and
// post-alarm seconds, record type, "Event Force Record" and, for DI Detection, the digital input
// and its state. OK refuses a start not before the end and a range sharing a minute with another
// period of the day; otherwise it writes the period into ScheduleXML, puts the day back in start
// order and hands the range, the mode's colour and the period's final number back. Cancel writes
// nothing. GUI thread only.
//
// Object names: "1512" start, "1513" end, "1514" pre-alarm, "1515" post-alarm, "1500" the event
// force record box, "1501" to "1504" the record types, "1518" the DI list, "1505" "False", "1506"
// "True", "1" OK and "2" Cancel.

#include "setup/src/CTimeStateBar.h"

#include <devices/VessamonExport.h>

#include <QDialog>

#include <cstdint>

class CWndNvrEmbedded;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QRadioButton;
class QTimeEdit;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_Schedule_Setting : public QDialog {
public:
    explicit CDlgSetupPageSystemSetting_Schedule_Setting(QWidget* pParent = nullptr);
    ~CDlgSetupPageSystemSetting_Schedule_Setting() override;

    // Fills the dialog from the members below (set them first) and runs it modally. Accepted only
    // after the period was written (or, without ScheduleXML, after the range was handed back).
    int exec() override;

    CWndNvrEmbedded* m_pNvrEmbedded = nullptr;      // not owned
    CTimeStateBar::TIME_STATE* m_pState = nullptr;  // in: the range to start with; out on OK: range and colour
    int32_t m_nCamera = 0;
    int32_t m_nDay = 0;                             // 0 (Sunday) to 6
    int32_t m_nSet = 0;                             // the period (SetCount for a new one); after OK its final number
    int32_t m_nMode = 1;                            // the record type chosen; a stored unknown one is kept
    int32_t m_nDIMode = 1;                          // DIMode as read

private:
    void OnInitDialog();
    void OnRecordType(int32_t nId);
    void OnOK();
    // Puts the period just written back in start order; returns its final number.
    int32_t m_F_n_Reorder(const std::string& dayPath, int32_t startMinute);

    QTimeEdit* m_pStart = nullptr;
    QTimeEdit* m_pEnd = nullptr;
    QTimeEdit* m_pPre = nullptr;
    QTimeEdit* m_pPost = nullptr;
    QCheckBox* m_pEventForce = nullptr;
    QButtonGroup* m_pRecordType = nullptr;
    QComboBox* m_pDI = nullptr;
    QRadioButton* m_pDIFalse = nullptr;
    QRadioButton* m_pDITrue = nullptr;
    bool m_bInitialised = false;
};
