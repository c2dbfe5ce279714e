#pragma once
// The "System Setting" sheet's page for the recording schedule of every camera: the cameras of
// CameraXML in a tree, the chosen camera's week as seven day bars, the periods of the current day
// in a list, and Add, Delete, Setting and Copy. Every change, a moved segment included, goes into
// the recorder object's ScheduleXML at once; the page has no Apply step. With CameraXML or
// ScheduleXML not open the page stays empty and its commands do nothing. GUI thread only.
//
// Object names: "1168" camera tree, "1174" week list, "1169" period list, "1170" Add, "1171"
// Delete, "1172" Setting, "1173" Copy, "1520" and "1499" the two groups.

#include "RecorderPage.h"

#include <array>
#include <cstdint>
#include <vector>

class CTimeListCtrl;
class CWndNvrEmbedded;
class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_Schedule : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_Schedule(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_Schedule() override;

    // Builds the controls, lists the cameras and shows the first one's week on Sunday.
    void onInitDialog() override;

    // The sheet's camera operations reach the schedules here, before the Motion page. Each changes
    // ScheduleXML (when open) and, once the page was initialised, rebuilds it.
    // Camera nCamera was appended: writes its default week (every day recorded 00:00 to 23:59).
    virtual void m_S_AddCamera(int32_t nCamera);
    // Camera nCamera was removed and the later schedules renumbered; nCount is the number of
    // cameras after the removal. -1 removes the schedules of cameras 0 to nCount - 1.
    virtual void m_S_RemoveCamera(int32_t nCamera, int32_t nCount);
    // The camera's name changed: renames its tree item (CameraXML only).
    virtual void m_S_UpdateCamera(int32_t nCamera);
    // Camera nTo became a copy of camera nFrom: copies the week.
    virtual void m_S_CopyCamera(int32_t nFrom, int32_t nTo);
    // Cameras nA and nB exchanged their places: exchanges the two weeks through "Switch".
    virtual void m_S_SwitchCamera(int32_t nA, int32_t nB);

    int32_t m_nDay = 0;      // the current day, 0 (Sunday) to 6
    bool m_bInited = false;  // set when onInitDialog starts

private:
    void m_S_Build();
    bool m_F_b_DocumentsOpen() const;
    bool m_F_b_ScheduleOpen() const;
    // The camera of the tree's selected item; -1 when none is selected.
    int32_t m_F_n_SelectedCamera() const;
    int32_t m_F_n_SelectedPeriod() const;
    void m_S_BuildCameraTree();
    // Empties both lists and inserts the seven day rows.
    void m_S_ResetWeek();
    void m_S_InsertDayRows();
    // Tree, week and the first camera's periods when both documents are open; then Sunday.
    void m_S_FillFromDocuments();
    // Puts the camera's periods into the day bars; a period a bar refuses gets no segment.
    void m_S_LoadPeriods(int32_t nCamera);
    void m_S_WeekLoad(int32_t nCamera);
    void m_S_Rebuild();
    void m_S_EnableCommands(bool bAddCopy, bool bDeleteSetting);
    // Runs the period dialog; after OK the week is loaded again and the period chosen at its number.
    void m_S_RunPeriodDialog(uint64_t nStartMs, uint64_t nEndMs, int32_t nCamera, int32_t nDay, int32_t nSet);

    // The period a day's segment was made from, and back; -1 when there is none.
    int32_t m_F_n_PeriodOfSegment(int32_t nDay, int32_t nSegment) const;
    int32_t m_F_n_SegmentOfPeriod(int32_t nDay, int32_t nPeriod) const;

    // What the bars and lists report. A bar reports segments; the commands name periods.
    void OnSegmentReport(int32_t nSegment, int32_t nDay);
    void OnDayAndPeriod(int32_t nPeriod, int32_t nDay);
    void OnDayAndPeriod(int32_t nPeriod, int32_t nDay, int32_t nSegment);
    void OnPeriodSelect();
    void OnWeekListClick();
    void OnCameraSelect(QTreeWidgetItem* pItem);
    void OnAdd();
    void OnDelete();
    void OnSetting();
    void OnCopy();

    QTreeWidget* m_pCameraTree = nullptr;
    CTimeListCtrl* m_pWeekList = nullptr;
    QTreeWidget* m_pPeriodList = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pSetting = nullptr;
    QPushButton* m_pCopy = nullptr;
    QGroupBox* m_pCameraGroup = nullptr;
    QGroupBox* m_pScheduleGroup = nullptr;
    // Per day, the period number of each segment of its bar, in segment order.
    std::array<std::vector<int32_t>, 7> m_arrPeriodOfSegment;
    // Set while the page changes its own lists, so their change signals are not taken as choices.
    bool m_bFilling = false;
};
