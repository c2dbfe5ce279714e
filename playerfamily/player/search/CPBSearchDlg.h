#pragma once
// The normal page of the search sheet: a month calendar with the days that have recordings in
// bold, the record-type and event-type lists, start and end time fields, the Search button that
// loads the chosen day into the time list (one row per camera with recordings, periods and
// events on its bar), the destination for a backup or an export, and the selected-camera label.
// GUI thread only.

#include "SearchPage.h"

#include <drumlet/RecordFormats.h>

#include <vector>

class CMyMonthCalCtrl;
class QLabel;
class QPushButton;
class QTimeEdit;
class QTimer;

namespace MyLib {
class CTimeListCtrl;
}

class CPBSearchDlg : public dud::player::SearchPage {
    Q_OBJECT
public:
    CPBSearchDlg(MyLib::CEnvObj* env, bool console, int mode, const std::string& caption,
                 dud::player::SearchResult* result, QWidget* parent = nullptr);
    ~CPBSearchDlg() override;

    // The source's roots and database; kept, not owned.
    void m_S_SetPathInfo(const MyDef::st_PB_PathInfo* info) { m_pPathInfo = info; }
    bool m_F_b_Apply() override;
    void m_S_MarkRecordDays();
    // Button 1015: the selected day into the time list.
    void m_S_Search();

    CMyMonthCalCtrl* m_F_p_Calendar() const { return m_pCalendar; }
    MyLib::CTimeListCtrl* m_F_p_TimeList() const { return m_pList; }
    MyLib::CMyListCtrl* m_F_p_Types() const { return m_pTypes; }
    MyLib::CMyListCtrl* m_F_p_Events() const { return m_pEvents; }
    QTimeEdit* m_F_p_Start() const { return m_pStart; }
    QTimeEdit* m_F_p_End() const { return m_pEnd; }
    QLabel* m_F_p_CameraLabel() const { return m_pLabel; }
    uint64_t m_F_n_DayStart() const { return m_nDayStart; }
    uint64_t m_F_n_DayEnd() const { return m_nDayEnd; }
    uint64_t m_F_n_ResultStart() const { return m_nResultStart; }
    uint64_t m_F_n_ResultEnd() const { return m_nResultEnd; }
    // The bold days of the shown month, bit d - 1 for day d (for tests and the screenshot).
    uint32_t m_F_n_MarkedDays() const { return m_nMarked; }

private:
    void onTimeChanged(bool startChanged);
    void onSelectionChanged();
    void onStateChanged(int wParam, qint64 lParam);
    void restartMarkTimer();
    // The selected local day: its date parts.
    bool selectedDay(SYSTEMTIME& day) const;

    CMyMonthCalCtrl* m_pCalendar = nullptr;
    MyLib::CTimeListCtrl* m_pList = nullptr;
    MyLib::CMyListCtrl* m_pTypes = nullptr;
    MyLib::CMyListCtrl* m_pEvents = nullptr;
    QTimeEdit* m_pStart = nullptr;
    QTimeEdit* m_pEnd = nullptr;
    QPushButton* m_pSearch = nullptr;
    QLabel* m_pLabel = nullptr;
    QTimer* m_pMarkTimer = nullptr;
    const MyDef::st_PB_PathInfo* m_pPathInfo = nullptr;
    std::vector<unsigned> m_aEventTypes;
    uint64_t m_nDayStart = 0;
    uint64_t m_nDayEnd = 0;
    uint64_t m_nResultStart = 0;
    uint64_t m_nResultEnd = 0;
    uint32_t m_nMarked = 0;
    bool m_bSettingTimes = false;
};
