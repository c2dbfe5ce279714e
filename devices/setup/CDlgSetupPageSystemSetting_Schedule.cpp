/*
 * Edits the recording schedule through three linked views: a camera tree, seven day bars and a
 * list of the current day's periods. A camera choice reloads the bars from ScheduleXML;
 * OnDayAndPeriod then writes a segment's times back, refills the list and hands over to
 * OnPeriodSelect, which sets the focused segment and the Delete and Setting buttons. The commands
 * change the document first and then load the week again, because the bars and
 * m_arrPeriodOfSegment are only a copy of it. m_bFilling is raised around the page's own list
 * changes, so that their signals do not start a second pass.
 */
#include "CDlgSetupPageSystemSetting_Schedule.h"

#include "CDlgSetupPageSystemSetting_Schedule_Setting.h"
#include "setup/src/CTimeListCtrl.h"
#include "setup/src/CTimeStateBar.h"
#include "setup/src/CTimeStateWnd.h"
#include "ScheduleDocument.h"
#include "SetupTexts.h"
#include "SetupWidgets.h"
#include "setup/src/TimeBarRules.h"

#include <common/CXmlObj.h>
#include <consoleshared/Prompts.h>
#include <devices/CWndNvrEmbedded.h>

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using dud::consoleshared::Prompts;
using dud::devices::named;
using dud::devices::setupText;
namespace schedule = dud::devices::internal;

namespace {

constexpr int kPeriodColumnWidth = 220;

bool hasChild(const CXmlObj& doc, const std::string& path, const std::string& name) {
    std::vector<std::string> keys;
    doc.m_F_n_GetChildKey(path, keys);
    return std::find(keys.begin(), keys.end(), name) != keys.end();
}

// Renames a camera's schedule element; a missing one is left missing rather than made empty.
void renameCamera(CXmlObj& sx, const std::string& from, const std::string& to) {
    if (hasChild(sx, schedule::kSchedule, from))
        sx.m_F_b_RenameNods(schedule::kSchedule, from, to);
}

// The week list's report of a click that reached its own area (not a bar).
class ClickWatcher : public QObject {
public:
    ClickWatcher(QObject* parent, std::function<void()> onClick) : QObject(parent), m_onClick(std::move(onClick)) {}

protected:
    // Runs the callback before the watched widget handles the release, then passes the event on,
    // so the list still gets its click.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease)
            m_onClick();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

CDlgSetupPageSystemSetting_Schedule::CDlgSetupPageSystemSetting_Schedule(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_Schedule") {}

CDlgSetupPageSystemSetting_Schedule::~CDlgSetupPageSystemSetting_Schedule() = default;

bool CDlgSetupPageSystemSetting_Schedule::m_F_b_ScheduleOpen() const {
    return m_pNvrEmbedded && m_pNvrEmbedded->m_F_p_GetScheduleXml()->m_F_b_IsOpen();
}

// The schedule test comes first because it also proves that m_pNvrEmbedded is not null.
bool CDlgSetupPageSystemSetting_Schedule::m_F_b_DocumentsOpen() const {
    return m_F_b_ScheduleOpen() && m_pNvrEmbedded->m_F_p_GetCameraXml()->m_F_b_IsOpen();
}

// Must run once only, from onInitDialog, since it creates every control and the page's layout
// anew. The controls are children of the page, so Qt deletes them with it.
void CDlgSetupPageSystemSetting_Schedule::m_S_Build() {
    m_pCameraTree = named(new QTreeWidget(this), "1168");
    m_pCameraTree->setHeaderHidden(true);
    m_pCameraTree->setColumnCount(1);
    m_pCameraTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pCameraTree->setMinimumWidth(140);

    m_pWeekList = named(new CTimeListCtrl(this), "1174");
    // Both columns, the frame on either side and 4 spare pixels, so that a whole day fits without
    // scrolling sideways.
    m_pWeekList->setMinimumWidth(CTimeListCtrl::kDayColumnWidth + CTimeListCtrl::kBarColumnWidth +
                                 2 * m_pWeekList->frameWidth() + 4);

    m_pPeriodList = named(new QTreeWidget(this), "1169");
    m_pPeriodList->setRootIsDecorated(false);
    m_pPeriodList->setItemsExpandable(false);
    m_pPeriodList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pPeriodList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pPeriodList->setAllColumnsShowFocus(true);
    m_pPeriodList->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_pAdd = named(new QPushButton(this), "1170");
    m_pDelete = named(new QPushButton(this), "1171");
    m_pSetting = named(new QPushButton(this), "1172");
    m_pCopy = named(new QPushButton(this), "1173");

    m_pCameraGroup = named(new QGroupBox(this), "1520");
    auto* cameraLayout = new QVBoxLayout(m_pCameraGroup);
    cameraLayout->addWidget(m_pCameraTree);
    m_pScheduleGroup = named(new QGroupBox(this), "1499");
    auto* scheduleLayout = new QVBoxLayout(m_pScheduleGroup);
    scheduleLayout->addWidget(m_pWeekList, 3);
    scheduleLayout->addWidget(m_pPeriodList, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {m_pAdd, m_pDelete, m_pSetting, m_pCopy})
        buttons->addWidget(button);
    scheduleLayout->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pCameraGroup, 1);
    layout->addWidget(m_pScheduleGroup, 4);

    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_pSetting, &QPushButton::clicked, this, [this] { OnSetting(); });
    connect(m_pCopy, &QPushButton::clicked, this, [this] { OnCopy(); });
    // The signal carries a segment index and a row; OnSegmentReport turns the index into a period
    // number.
    connect(m_pWeekList, &CTimeListCtrl::daySelected, this, [this](int index, int row) { OnSegmentReport(index, row); });
    // The bars post these: the dialog opens, and the week is rebuilt, once the bar's own handling is over.
    connect(m_pWeekList, &CTimeListCtrl::addRequested, this, [this] { OnAdd(); }, Qt::QueuedConnection);
    connect(m_pWeekList, &CTimeListCtrl::settingRequested, this, [this] { OnSetting(); }, Qt::QueuedConnection);
    // An item view receives its mouse events on the viewport, so a filter on the list itself would
    // not see these clicks.
    m_pWeekList->viewport()->installEventFilter(new ClickWatcher(this, [this] { OnWeekListClick(); }));
    connect(m_pCameraTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnCameraSelect(item); });
    // A camera reached by keyboard becomes the page's camera too, so that what is written is what is shown.
    connect(m_pCameraTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // With a mouse button down the change comes from a press, and itemClicked will report it;
        // without this test the week would be loaded twice.
        if (!m_bFilling && item && QGuiApplication::mouseButtons() == Qt::NoButton)
            OnCameraSelect(item);
    });
    connect(m_pPeriodList, &QTreeWidget::itemClicked, this, [this] { OnPeriodSelect(); });
    // Covers a selection moved by keyboard, while itemClicked above also covers a click on the row
    // that is already selected.
    connect(m_pPeriodList, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_bFilling)
            OnPeriodSelect();
    });
}

void CDlgSetupPageSystemSetting_Schedule::onInitDialog() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    m_bInited = true;
    m_S_Build();
    m_pPeriodList->setColumnCount(3);
    m_pPeriodList->setHeaderLabels({setupText(nvr, "StartTime", "Start Time"), setupText(nvr, "EndTime", "End Time"),
                                    setupText(nvr, "RecordType", "Record Type")});
    for (int column = 0; column < 3; ++column)
        m_pPeriodList->setColumnWidth(column, kPeriodColumnWidth);
    // Needs the controls from m_S_Build and fills them; the steps after it only set texts.
    m_S_FillFromDocuments();

    m_pCameraGroup->setTitle(setupText(nvr, "Camera", "Camera"));
    m_pScheduleGroup->setTitle(setupText(nvr, "Schedule", "Schedule"));
    m_pAdd->setText(setupText(nvr, "Add", "Add"));
    m_pDelete->setText(setupText(nvr, "Delete", "Delete"));
    m_pSetting->setText(setupText(nvr, "Setting", "Setting"));
    m_pCopy->setText(setupText(nvr, "Copy", "Copy"));
}

// The tree is null until onInitDialog has run, which counts as no camera. The number comes from
// the item's data, where m_S_BuildCameraTree stored it, not from its name.
int32_t CDlgSetupPageSystemSetting_Schedule::m_F_n_SelectedCamera() const {
    if (!m_pCameraTree)
        return -1;
    const QList<QTreeWidgetItem*> selected = m_pCameraTree->selectedItems();
    return selected.isEmpty() ? -1 : selected.front()->data(0, Qt::UserRole).toInt();
}

// The row index serves as the period number, because OnDayAndPeriod adds one row per period in
// document order, starting at 0.
int32_t CDlgSetupPageSystemSetting_Schedule::m_F_n_SelectedPeriod() const {
    const QList<QTreeWidgetItem*> selected = m_pPeriodList->selectedItems();
    return selected.isEmpty() ? -1 : m_pPeriodList->indexOfTopLevelItem(selected.front());
}

// The buttons go in pairs: Add and Copy need a camera and a day, Delete and Setting also need a
// chosen period.
void CDlgSetupPageSystemSetting_Schedule::m_S_EnableCommands(bool bAddCopy, bool bDeleteSetting) {
    m_pAdd->setEnabled(bAddCopy);
    m_pCopy->setEnabled(bAddCopy);
    m_pDelete->setEnabled(bDeleteSetting);
    m_pSetting->setEnabled(bDeleteSetting);
}

// Each item carries its camera number in the user role; m_S_UpdateCamera finds it by that number.
// Clearing the tree can change the current item, hence the guard.
void CDlgSetupPageSystemSetting_Schedule::m_S_BuildCameraTree() {
    m_bFilling = true;
    m_pCameraTree->clear();
    const CXmlObj& cx = *m_pNvrEmbedded->m_F_p_GetCameraXml();
    const int32_t count = schedule::boundedCount(cx.m_F_n_GetValueInt("/root/Camera", "count", 0), "count");
    for (int32_t i = 0; i < count; ++i) {
        auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(cx.m_F_s_GetValue(schedule::cameraEntryPath(i), "Name", ""))});
        item->setData(0, Qt::UserRole, i);
        m_pCameraTree->addTopLevelItem(item);
    }
    m_bFilling = false;
}

void CDlgSetupPageSystemSetting_Schedule::m_S_ResetWeek() {
    m_bFilling = true;
    m_pPeriodList->clear();
    m_bFilling = false;
    m_S_InsertDayRows();
}

void CDlgSetupPageSystemSetting_Schedule::m_S_InsertDayRows() {
    // Deleting the rows discards every day bar with its segments.
    m_bFilling = true;
    m_pWeekList->clear();
    // Row number and day number are the same, which lets the page select a day's row by its
    // number.
    for (int32_t d = 0; d < schedule::kDays; ++d)
        m_pWeekList->addTopLevelItem(new QTreeWidgetItem(QStringList{schedule::dayLabel(m_pNvrEmbedded, d)}));
    m_bFilling = false;
}

// Expects fresh, empty bars, as m_S_InsertDayRows leaves them. It fills the bars and
// m_arrPeriodOfSegment together, so that both describe the same camera.
void CDlgSetupPageSystemSetting_Schedule::m_S_LoadPeriods(int32_t nCamera) {
    const CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetScheduleXml();
    for (std::vector<int32_t>& periods : m_arrPeriodOfSegment)
        periods.clear();
    for (int32_t d = 0; d < schedule::kDays && size_t(d) < m_pWeekList->m_arrBars.size(); ++d) {
        const int32_t count = schedule::periodCount(sx, nCamera, d);
        std::vector<int32_t>& periods = m_arrPeriodOfSegment[size_t(d)];
        for (int32_t k = 0; k < count; ++k) {
            const std::string p = schedule::periodPath(nCamera, d, k);
            CTimeStateBar::TIME_STATE state;
            state.nStart = schedule::periodStartMs(sx, p);
            state.nEnd = schedule::periodEndMs(sx, p);
            state.nColor = schedule::modeColor(sx.m_F_n_GetValueInt(p, "Mode", 1));
            const int segment = m_pWeekList->m_arrBars[size_t(d)]->m_F_n_InsertState(state);
            // InsertState returns the index the segment got, and inserting the period number at
            // that index shifts the later ones as the bar does. If periods 0 to 3 get the results
            // 0, 1, -1 and 0, the entries become {0}, {0,1}, stay so for the refused period 2, and
            // end as {3,0,1}. The std::min keeps the insert position inside the vector.
            if (segment >= 0)
                periods.insert(periods.begin() + std::min<ptrdiff_t>(segment, ptrdiff_t(periods.size())), k);
        }
    }
}

// The rows are replaced first; loading into the old bars would mix the new segments with those
// already there.
void CDlgSetupPageSystemSetting_Schedule::m_S_WeekLoad(int32_t nCamera) {
    m_S_InsertDayRows();
    m_S_LoadPeriods(nCamera);
}

// The sheet's camera operations can arrive before the page was shown. Then only the document
// changes, and onInitDialog reads the result later.
void CDlgSetupPageSystemSetting_Schedule::m_S_Rebuild() {
    if (!m_bInited || !m_pCameraTree)
        return;
    m_S_FillFromDocuments();
}

void CDlgSetupPageSystemSetting_Schedule::m_S_FillFromDocuments() {
    if (m_F_b_DocumentsOpen()) {
        m_S_BuildCameraTree();
        m_S_ResetWeek();
        if (QTreeWidgetItem* first = m_pCameraTree->topLevelItem(0)) {
            // The guard keeps the selection from calling OnCameraSelect; the periods are loaded
            // directly below, into the rows m_S_ResetWeek has just inserted.
            m_bFilling = true;
            m_pCameraTree->setCurrentItem(first);
            m_bFilling = false;
            m_S_LoadPeriods(first->data(0, Qt::UserRole).toInt());
        }
    }
    // Starts with all four buttons off. OnDayAndPeriod turns Add and Copy on again if a camera is
    // selected, and returns early if none is, which leaves them off.
    m_S_EnableCommands(false, false);
    OnDayAndPeriod(0, 0);
}

// With the entries {3,0,1}, segment 1 is period 0, and segment 3 gives -1.
int32_t CDlgSetupPageSystemSetting_Schedule::m_F_n_PeriodOfSegment(int32_t nDay, int32_t nSegment) const {
    if (nDay < 0 || nDay >= schedule::kDays || nSegment < 0)
        return -1;
    const std::vector<int32_t>& periods = m_arrPeriodOfSegment[size_t(nDay)];
    return size_t(nSegment) < periods.size() ? periods[size_t(nSegment)] : -1;
}

// The reverse lookup: with {3,0,1}, period 3 is segment 0, and period 2, which the bar refused,
// gives -1.
int32_t CDlgSetupPageSystemSetting_Schedule::m_F_n_SegmentOfPeriod(int32_t nDay, int32_t nPeriod) const {
    if (nDay < 0 || nDay >= schedule::kDays || nPeriod < 0)
        return -1;
    const std::vector<int32_t>& periods = m_arrPeriodOfSegment[size_t(nDay)];
    const auto at = std::find(periods.begin(), periods.end(), nPeriod);
    return at == periods.end() ? -1 : int32_t(at - periods.begin());
}

// A negative index is handed on as the period, so the day is shown with no period chosen. An index
// without a segment, such as 0 on an empty day, becomes period 0; nothing is written back then,
// because the pairing test in OnDayAndPeriod fails.
void CDlgSetupPageSystemSetting_Schedule::OnSegmentReport(int32_t nSegment, int32_t nDay) {
    // A press on a day's name or an empty part of its bar chooses the day and its first period.
    OnDayAndPeriod(nSegment < 0 ? nSegment : std::max(m_F_n_PeriodOfSegment(nDay, nSegment), 0), nDay, nSegment);
}

// For callers that know the period only. The segment is looked up, so its times are written back
// here too; a period without a segment gives -1 and writes nothing.
void CDlgSetupPageSystemSetting_Schedule::OnDayAndPeriod(int32_t nPeriod, int32_t nDay) {
    OnDayAndPeriod(nPeriod, nDay, m_F_n_SegmentOfPeriod(nDay, nPeriod));
}

// Makes nDay the current day. The order matters: the segment's times go into the document before
// the list is read from it, so the rows show the new times. Without a selected camera, or with a
// day that has no bar, it returns before changing anything.
void CDlgSetupPageSystemSetting_Schedule::OnDayAndPeriod(int32_t nPeriod, int32_t nDay, int32_t nSegment) {
    const int32_t camera = m_F_n_SelectedCamera();
    if (camera < 0 || nDay < 0 || nDay >= schedule::kDays || size_t(nDay) >= m_pWeekList->m_arrBars.size())
        return;
    m_nDay = nDay;
    const CTimeStateBar& bar = *m_pWeekList->m_arrBars[size_t(nDay)];
    m_bFilling = true;
    m_pPeriodList->clear();
    if (m_F_b_ScheduleOpen()) {
        CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetScheduleXml();
        // Every move or stretch of a segment reaches the document here, in the period the segment
        // was made from (a period the bar refused has none, so the numbers may differ).
        if (nPeriod >= 0 && nSegment >= 0 && size_t(nSegment) < bar.m_arrState.size() &&
            m_F_n_PeriodOfSegment(nDay, nSegment) == nPeriod) {
            const CTimeStateBar::TIME_STATE& state = bar.m_arrState[size_t(nSegment)];
            const std::string p = schedule::periodPath(camera, nDay, nPeriod);
            // Milliseconds since midnight become hour and minute, and seconds are dropped:
            // 30600000 gives 30600000 / 3600000 = 8 hours and 510 % 60 = 30 minutes, so 08:30.
            sx.m_F_b_SetValue(p, "SHour", int32_t(state.nStart / 3600000 % 24));
            sx.m_F_b_SetValue(p, "SMin", int32_t(state.nStart / 60000 % 60));
            sx.m_F_b_SetValue(p, "EHour", int32_t(state.nEnd / 3600000 % 24));
            sx.m_F_b_SetValue(p, "EMin", int32_t(state.nEnd / 60000 % 60));
        }
        const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
        const int32_t count = schedule::periodCount(sx, camera, nDay);
        for (int32_t k = 0; k < count; ++k) {
            const std::string p = schedule::periodPath(camera, nDay, k);
            const int32_t mode = sx.m_F_n_GetValueInt(p, "Mode", 1);
            QString type = schedule::modeText(nvr, mode);
            // Mode 3 is DI Detection, the one type with more to show: DICam -1 stands for an input
            // of the recorder itself, and DIMode for the state looked for. Such a row ends in, for
            // example, "Local True".
            if (mode == 3) {
                if (sx.m_F_n_GetValueInt(p, "DICam", 1) == -1)
                    type += QLatin1Char(' ') + setupText(nvr, "Local", "Local");
                type += QLatin1Char(' ') + (sx.m_F_n_GetValueInt(p, "DIMode", 1) == 1 ? setupText(nvr, "True", "True")
                                                                                         : setupText(nvr, "False", "False"));
            }
            // Pads both parts to two digits, so 8 and 5 show as 08:05; missing attributes show as
            // 00:00.
            auto hhmm = [&](const char* hour, const char* minute) {
                return QString::asprintf("%02d:%02d", int(sx.m_F_n_GetValueInt(p, hour, 0)),
                                         int(sx.m_F_n_GetValueInt(p, minute, 0)));
            };
            auto* row = new QTreeWidgetItem(QStringList{hhmm("SHour", "SMin"), hhmm("EHour", "EMin"), type});
            row->setData(0, Qt::UserRole, k);
            m_pPeriodList->addTopLevelItem(row);
        }
    }
    m_pWeekList->setCurrentItem(m_pWeekList->topLevelItem(m_nDay));
    m_pWeekList->setFocus();
    // Delete and Setting keep their state for now; OnPeriodSelect below decides them.
    m_S_EnableCommands(true, m_pDelete->isEnabled());
    // topLevelItem returns null for a number past the end, so period 0 of an empty day selects
    // nothing.
    if (QTreeWidgetItem* row = nPeriod >= 0 ? m_pPeriodList->topLevelItem(nPeriod) : nullptr)
        m_pPeriodList->setCurrentItem(row);
    m_bFilling = false;
    // Called by hand, because the selection signal was suppressed while m_bFilling was set.
    OnPeriodSelect();
}

// Brings the day row, the focused segment and the buttons in line with the selected period. It
// reads the selection itself, so callers pass nothing and it may run again without harm.
void CDlgSetupPageSystemSetting_Schedule::OnPeriodSelect() {
    if (!m_pPeriodList)
        return;
    if (m_F_n_SelectedCamera() >= 0) {
        m_bFilling = true;
        m_pWeekList->setCurrentItem(m_pWeekList->topLevelItem(m_nDay));
        m_bFilling = false;
        m_S_EnableCommands(true, m_pDelete->isEnabled());
    }
    const int32_t p = m_F_n_SelectedPeriod();
    const CTimeStateBar* bar = m_nDay >= 0 && size_t(m_nDay) < m_pWeekList->m_arrBars.size()
                                   ? m_pWeekList->m_arrBars[size_t(m_nDay)]
                                   : nullptr;
    const int32_t s = m_F_n_SegmentOfPeriod(m_nDay, p);
    // Without a selected row p is -1, m_F_n_SegmentOfPeriod returns -1, and the focus is cleared
    // and both buttons are disabled.
    const bool segment = s >= 0 && m_F_b_ScheduleOpen() && bar && size_t(s) < bar->m_arrState.size();
    CTimeStateWnd::s_S_SetFocusWnd(segment ? bar->m_arrState[size_t(s)].pStateWnd : nullptr);
    m_pDelete->setEnabled(segment);
    m_pSetting->setEnabled(segment);
}

// A click that leaves a row selected needs no action. Otherwise the period choice is dropped as
// well, while m_nDay keeps its last value.
void CDlgSetupPageSystemSetting_Schedule::OnWeekListClick() {
    if (!m_pWeekList->selectedItems().isEmpty())
        return;
    m_S_EnableCommands(false, false);
    m_bFilling = true;
    m_pPeriodList->clearSelection();
    m_bFilling = false;
    CTimeStateWnd::s_S_SetFocusWnd(nullptr);
}

void CDlgSetupPageSystemSetting_Schedule::OnCameraSelect(QTreeWidgetItem* pItem) {
    if (!pItem || !m_F_b_ScheduleOpen())
        return;
    // Without the guard, selecting the item could come back here through currentItemChanged.
    m_bFilling = true;
    m_pCameraTree->setCurrentItem(pItem);
    m_bFilling = false;
    // The bars must hold this camera's segments before OnDayAndPeriod runs. It writes a segment
    // into the selected camera's period, so with the old bars still in place the new camera would
    // get the previous one's times.
    m_S_WeekLoad(pItem->data(0, Qt::UserRole).toInt());
    OnDayAndPeriod(0, 0);
}

// Opens the dialog for a new period. A band drawn on a bar supplies the day and times; without one
// it offers the current day from 00:00 to kLastMinuteMs. Nothing enters the document unless the
// dialog is confirmed.
void CDlgSetupPageSystemSetting_Schedule::OnAdd() {
    const int32_t camera = m_F_n_SelectedCamera();
    if (camera < 0 || m_nDay < 0 || !m_F_b_ScheduleOpen() || m_pWeekList->m_arrBars.empty())
        return;
    // The band is static, shared by the bars, so it is copied before the reset below clears it.
    const int32_t row = CTimeStateBar::s_nSelRow;
    const uint64_t bandStart = CTimeStateBar::s_stSelect.nStart;
    const uint64_t bandEnd = CTimeStateBar::s_stSelect.nEnd;
    CTimeStateBar::s_S_ResetSelection(m_pWeekList->m_arrBars[0]);

    CTimeStateBar::TIME_STATE state;
    state.nStart = 0;
    state.nEnd = schedule::kLastMinuteMs;
    int32_t day = m_nDay;
    if (row >= 0 && row < schedule::kDays) {
        day = row;
        // A band with equal ends has no length: its row still picks the day, but the whole-day
        // times stay.
        if (bandStart != bandEnd) {
            state.nStart = bandStart;
            state.nEnd = bandEnd;
        }
    }
    // The period count is the first unused number: a day with periods 0 and 1 passes 2, which the
    // dialog takes as a new period.
    m_S_RunPeriodDialog(state.nStart, state.nEnd, camera, day, schedule::periodCount(*m_pNvrEmbedded->m_F_p_GetScheduleXml(), camera, day));
}

// Serves Add and Setting alike; nSet alone tells a new period from an existing one. The state is a
// local the dialog fills in, declared before the dialog so that it outlives it.
void CDlgSetupPageSystemSetting_Schedule::m_S_RunPeriodDialog(uint64_t nStartMs, uint64_t nEndMs, int32_t nCamera,
                                                              int32_t nDay, int32_t nSet) {
    CTimeStateBar::TIME_STATE state;
    state.nStart = nStartMs;
    state.nEnd = nEndMs;
    CDlgSetupPageSystemSetting_Schedule_Setting dialog(this);
    // These members must be set before exec, which builds the controls from them.
    dialog.m_pNvrEmbedded = m_pNvrEmbedded;
    dialog.m_pState = &state;
    dialog.m_nCamera = nCamera;
    dialog.m_nDay = nDay;
    dialog.m_nSet = nSet;
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The week is loaded again (rather than a segment inserted after Add), so that segments and
    // periods stay paired even on a day with a period the bar refused.
    m_S_WeekLoad(nCamera);
    // The dialog may have moved the period to keep the day in order of start time, so its m_nSet
    // is used instead of nSet.
    OnDayAndPeriod(dialog.m_nSet, nDay);
}

// Keeps the period numbers free of gaps: the element is removed, the later ones move down by one,
// and SetCount follows.
void CDlgSetupPageSystemSetting_Schedule::OnDelete() {
    const int32_t camera = m_F_n_SelectedCamera();
    const int32_t i = m_F_n_SelectedPeriod();
    if (camera < 0 || m_nDay < 0 || i < 0 || !m_F_b_ScheduleOpen())
        return;
    CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetScheduleXml();
    const std::string day = schedule::dayPath(camera, m_nDay);
    const int32_t count = schedule::periodCount(sx, camera, m_nDay);
    sx.m_F_b_RemoveNods(day, schedule::periodElement(i));
    // Runs upwards, so each target name has just become free. With 4 periods and i = 1, period 2
    // becomes 1, 3 becomes 2, and SetCount becomes 3.
    for (int32_t k = i + 1; k < count; ++k)
        sx.m_F_b_RenameNods(day, schedule::periodElement(k), schedule::periodElement(k - 1));
    sx.m_F_b_SetValue(day, "SetCount", std::max(count - 1, 0));
    // The period numbers have shifted, so the old pairing would send a segment's times to the
    // wrong period.
    m_S_WeekLoad(camera);
    // Chooses the period before the deleted one; after deleting period 0 this is -1, and no row is
    // chosen.
    OnDayAndPeriod(i - 1, m_nDay);
}

void CDlgSetupPageSystemSetting_Schedule::OnSetting() {
    const int32_t camera = m_F_n_SelectedCamera();
    const int32_t i = m_F_n_SelectedPeriod();
    if (camera < 0 || m_nDay < 0 || i < 0 || !m_F_b_ScheduleOpen())
        return;
    const CTimeStateBar* bar =
        size_t(m_nDay) < m_pWeekList->m_arrBars.size() ? m_pWeekList->m_arrBars[size_t(m_nDay)] : nullptr;
    CTimeStateBar::TIME_STATE state;
    const int32_t segment = m_F_n_SegmentOfPeriod(m_nDay, i);
    if (bar && segment >= 0 && size_t(segment) < bar->m_arrState.size()) {
        // The bar's copy has the times as they are drawn, and is taken whenever the period has a
        // segment.
        state = bar->m_arrState[size_t(segment)];
    } else {
        // A period the bar refused (it overlaps another) opens with its stored times.
        const CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetScheduleXml();
        const std::string p = schedule::periodPath(camera, m_nDay, i);
        state.nStart = schedule::periodStartMs(sx, p);
        state.nEnd = schedule::periodEndMs(sx, p);
    }
    m_S_RunPeriodDialog(state.nStart, state.nEnd, camera, m_nDay, i);
}

// Overwrites the camera's six other days with the current one, so it asks first; any answer but
// Yes, closing the prompt included, leaves the document alone.
void CDlgSetupPageSystemSetting_Schedule::OnCopy() {
    const int32_t camera = m_F_n_SelectedCamera();
    if (camera < 0 || m_nDay < 0 || !m_F_b_ScheduleOpen())
        return;
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    if (Prompts::show(this, setupText(nvr, "Warning", "Warning"),
                      setupText(nvr, "CopyWeek", "All Week Schedule Will The Same With Selected."),
                      QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetScheduleXml();
    for (int32_t d = 0; d < schedule::kDays; ++d) {
        if (d != m_nDay)
            schedule::copyDay(sx, camera, m_nDay, camera, d);
    }
    m_S_WeekLoad(camera);
    OnDayAndPeriod(0, m_nDay);
}

void CDlgSetupPageSystemSetting_Schedule::m_S_AddCamera(int32_t nCamera) {
    if (nCamera < 0 || !m_F_b_ScheduleOpen())
        return;
    CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetScheduleXml();
    // A schedule left behind under the new number would keep periods the count no longer names.
    sx.m_F_b_RemoveNods(schedule::kSchedule, schedule::cameraElement(nCamera));
    for (int32_t d = 0; d < schedule::kDays; ++d) {
        sx.m_F_b_SetValue(schedule::dayPath(nCamera, d), "SetCount", 1);
        const std::string p = schedule::periodPath(nCamera, d, 0);
        // One period from 00:00 to 23:59. Mode 1 is Round The Clock in the period dialog, Pre and
        // Post are seconds, and DICam names the new camera itself.
        const std::pair<const char*, int32_t> values[] = {{"SHour", 0}, {"SMin", 0},    {"EHour", 23},
                                                          {"EMin", 59}, {"Pre", 3},     {"Post", 3},
                                                          {"EventForceRecord", 1},      {"Mode", 1},
                                                          {"DIID", 0},  {"DICam", nCamera}, {"DIMode", 1}};
        for (const auto& [attr, value] : values)
            sx.m_F_b_SetValue(p, attr, value);
    }
    m_S_Rebuild();
}

// Keeps the schedule numbers in step with the cameras, which have already been renumbered.
void CDlgSetupPageSystemSetting_Schedule::m_S_RemoveCamera(int32_t nCamera, int32_t nCount) {
    if (!m_F_b_ScheduleOpen())
        return;
    CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetScheduleXml();
    const int32_t count = schedule::boundedCount(nCount, "camera count");
    if (nCamera == -1) {
        for (int32_t k = 0; k < count; ++k)
            sx.m_F_b_RemoveNods(schedule::kSchedule, schedule::cameraElement(k));
    } else if (nCamera >= 0) {
        sx.m_F_b_RemoveNods(schedule::kSchedule, schedule::cameraElement(nCamera));
        // nCount is taken after the removal, so the highest old number equals it, hence <=.
        // Removing camera 1 of 4 passes 3: schedule 2 becomes 1 and 3 becomes 2. Going upwards,
        // each target name is already free.
        for (int32_t k = nCamera + 1; k <= count; ++k)
            renameCamera(sx, schedule::cameraElement(k), schedule::cameraElement(k - 1));
    }
    m_S_Rebuild();
}

// Changes one text instead of rebuilding the tree, so the selected camera, day and period stay as
// they are.
void CDlgSetupPageSystemSetting_Schedule::m_S_UpdateCamera(int32_t nCamera) {
    if (!m_bInited || !m_pCameraTree || !m_pNvrEmbedded)
        return;
    for (int i = 0; i < m_pCameraTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_pCameraTree->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() == nCamera) {
            item->setText(0, QString::fromStdString(
                                 m_pNvrEmbedded->m_F_p_GetCameraXml()->m_F_s_GetValue(schedule::cameraEntryPath(nCamera), "Name", "")));
            return;
        }
    }
}

void CDlgSetupPageSystemSetting_Schedule::m_S_CopyCamera(int32_t nFrom, int32_t nTo) {
    if (nFrom < 0 || nTo < 0 || !m_F_b_ScheduleOpen())
        return;
    CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetScheduleXml();
    for (int32_t d = 0; d < schedule::kDays; ++d)
        schedule::copyDay(sx, nFrom, d, nTo, d);
    m_S_Rebuild();
}

void CDlgSetupPageSystemSetting_Schedule::m_S_SwitchCamera(int32_t nA, int32_t nB) {
    if (nA < 0 || nB < 0 || !m_F_b_ScheduleOpen())
        return;
    CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetScheduleXml();
    // The spare name keeps the two elements from ever sharing one. For cameras 2 and 5, 2 becomes
    // "Switch", 5 becomes 2, and "Switch" becomes 5.
    sx.m_F_b_RenameNods(schedule::kSchedule, schedule::cameraElement(nA), "Switch");
    sx.m_F_b_RenameNods(schedule::kSchedule, schedule::cameraElement(nB), schedule::cameraElement(nA));
    sx.m_F_b_RenameNods(schedule::kSchedule, "Switch", schedule::cameraElement(nB));
    m_S_Rebuild();
}
