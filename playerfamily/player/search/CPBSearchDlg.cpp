/*
 * Lets the user pick a day, see its recordings and events as bars per camera, and choose cameras
 * and a time span. Calendar changes start a delayed job that marks the days with records;
 * m_S_Search fills the list for the selected day. The span lives in the list as millisecond
 * offsets from m_nDayStart, and the two time fields mirror it: onSelectionChanged writes the
 * fields, onTimeChanged writes the offsets, and m_bSettingTimes keeps one from triggering the
 * other. m_F_b_Apply turns the checked rows and the span into the result through checkAndFill.
 */
#include "CPBSearchDlg.h"

#include "CMyListCtrl.h"
#include "CTimeListCtrl.h"

#include <consoleshared/ChannelLimits.h>
#include <controls/CMyMonthCalCtrl.h>
#include <drumlet/CLoadDataByFile.h>
#include <lumbrith/Lumbrith.h>
#include <oskavel/MyFunc.h>
#include <platform/LeadingNumber.h>
#include <sarnoth/ShareRecords.h>

#include <QCalendarWidget>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <list>

namespace {

using dud::consoleshared::kMaxCameras;

// Fallback colours indexed by record type, with red in the lowest byte, as kRed shows; a type
// beyond the table is drawn in kRed.
constexpr uint32_t kTypeDefaults[5] = {0, 0xFF0000, 0x00FF00, 0x800080, 0x0000FF};
constexpr uint32_t kRed = 0x0000FF;

SYSTEMTIME dateOf(const QDate& d) {
    SYSTEMTIME t;
    t.wYear = uint16_t(d.year());
    t.wMonth = uint16_t(d.month());
    t.wDay = uint16_t(d.day());
    return t;
}

} // namespace

CPBSearchDlg::CPBSearchDlg(MyLib::CEnvObj* env, bool console, int mode, const std::string& caption,
                           dud::player::SearchResult* result, QWidget* parent)
    : SearchPage(env, console, mode, caption, result, parent) {
    auto* outer = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    outer->addLayout(top);

    auto* calendarPlace = new QWidget(this);
    calendarPlace->setMinimumSize(260, 180);
    m_pCalendar = new CMyMonthCalCtrl;
    m_pCalendar->m_S_Init(QRect(0, 0, 260, 180), calendarPlace, 1011);
    m_pCalendar->setObjectName("1011");
    top->addWidget(calendarPlace, 0, 0, 1, 2);

    m_pTypes = new MyLib::CMyListCtrl(this);
    m_pTypes->setObjectName("1037");
    setUpTypeList(m_pTypes);
    m_pEvents = new MyLib::CMyListCtrl(this);
    m_pEvents->setObjectName("1038");
    setUpEventList(m_pEvents, m_bConsole);
    top->addWidget(m_pTypes, 0, 2, 1, 2);
    top->addWidget(m_pEvents, 0, 4, 1, 2);

    const auto [startLabel, endLabel] = makeTimeLabels();
    m_pStart = new QTimeEdit(this);
    m_pStart->setObjectName("1001");
    m_pEnd = new QTimeEdit(this);
    m_pEnd->setObjectName("1002");
    for (QTimeEdit* edit : {m_pStart, m_pEnd}) {
        edit->setDisplayFormat("HH:mm:ss");
        // Set before timeChanged is connected below, so that filling in the current time does not
        // run onTimeChanged on a half-built page.
        edit->setTime(QTime::currentTime());
    }
    m_pSearch = new QPushButton(QString::fromStdString(text("Search", 2083, "Search")), this);
    m_pSearch->setObjectName("1015");
    top->addWidget(startLabel, 1, 0);
    top->addWidget(m_pStart, 1, 1);
    top->addWidget(endLabel, 1, 2);
    top->addWidget(m_pEnd, 1, 3);
    top->addWidget(m_pSearch, 1, 5);
    outer->addWidget(makeDestinationRow());

    m_pList = new MyLib::CTimeListCtrl(this);
    m_pList->setObjectName("1000");
    m_pList->m_S_SetHours(nullptr);
    outer->addWidget(m_pList, 1);
    m_pLabel = new QLabel(QString::fromStdString(text("SelectedCamera", 2151, "Selected Camera") + ":0"), this);
    m_pLabel->setObjectName("1014");
    outer->addWidget(m_pLabel);

    const std::string remembered = parsePlayerSelect(m_oReg.m_F_s_ReadSZ("system", "PlayerSelect", ""));
    // The mask holds one character per camera, '1' for chosen. The copy takes a fixed 64 bytes, so
    // parsePlayerSelect has to return at least that many. m_S_Search checks the rows from this
    // mask.
    std::memcpy(m_szCameraMask, remembered.data(), 64);

    m_pMarkTimer = new QTimer(this);
    m_pMarkTimer->setSingleShot(true);
    connect(m_pMarkTimer, &QTimer::timeout, this, [this] { m_S_MarkRecordDays(); });
    connect(m_pCalendar, &CMyMonthCalCtrl::m_sig_SelChange, this, [this] { restartMarkTimer(); });
    connect(m_pCalendar, &CMyMonthCalCtrl::m_sig_ViewChange, this, [this] { restartMarkTimer(); });
    connect(m_pStart, &QTimeEdit::timeChanged, this, [this] { onTimeChanged(true); });
    connect(m_pEnd, &QTimeEdit::timeChanged, this, [this] { onTimeChanged(false); });
    connect(m_pSearch, &QPushButton::clicked, this, [this] { m_S_Search(); });
    connect(m_pList, &MyLib::CTimeListCtrl::selectionChanged, this, [this] { onSelectionChanged(); });
    connect(m_pList, &MyLib::CTimeListCtrl::stateChanged, this, &CPBSearchDlg::onStateChanged);
    restartMarkTimer();
}

// The fields report a half-typed time as they hide, and QWidget hides them after this page's own
// members are gone: stop listening first.
CPBSearchDlg::~CPBSearchDlg() {
    m_pStart->disconnect(this);
    m_pEnd->disconnect(this);
}

void CPBSearchDlg::restartMarkTimer() {
    // Every calendar change starts the half second anew, so leafing quickly through months runs
    // the costly day-by-day search once, for the month where the user stops.
    m_pMarkTimer->stop();
    m_pMarkTimer->start(500);
}

bool CPBSearchDlg::selectedDay(SYSTEMTIME& day) const {
    QDate d;
    if (!m_pCalendar->GetCurSel(d) || !d.isValid())
        return false;
    day = dateOf(d);
    return true;
}

void CPBSearchDlg::m_S_MarkRecordDays() {
    QDate first, last;
    // The calendar wants one 32-bit word for each month in view, including months of which a few
    // days show.
    const int months = m_pCalendar->GetMonthRange(first, last, CMyMonthCalCtrl::GMR_DAYSTATE);
    if (months <= 0)
        return;
    std::vector<uint32_t> states(size_t(months), 0);
    const bool startsOnFirst = first.day() == 1;
    // If the view opens on 28 April, word 0 belongs to April and the month to mark is May, in word
    // 1. Words of neighbouring months stay 0, so their days are not marked.
    const QDate month = startsOnFirst ? first : QDate(first.year(), first.month(), 1).addMonths(1);
    const size_t word = startsOnFirst ? 0 : 1;
    const TIME_ZONE_INFORMATION* zone = m_pSys ? &m_pSys->TimeZone : nullptr;
    for (int d = 1; d <= month.daysInMonth(); ++d) {
        SYSTEMTIME day = dateOf(QDate(month.year(), month.month(), d));
        std::vector<uint32_t> hours;
        uint64_t dayStart = 0, dayEnd = 0;
        MyLib::g_S_CalDayHours(zone, &day, &hours, &dayStart, &dayEnd);
        // Without path information no day is searched, but the zeros still reach the calendar and
        // clear earlier marks.
        if (hours.empty() || !m_pPathInfo)
            continue;
        // The last argument picks the later of two equal clock times when an hour is repeated.
        // False for the start and true for the end make the range span both passes of such an
        // hour.
        const uint64_t start = toUtcMs(month.year(), month.month(), d, int(hours.front()), 0, 0, 0, false);
        const uint64_t end = toUtcMs(month.year(), month.month(), d, int(hours.back()), 59, 59, 999, true);
        MyLib::CLoadDataByFile loader;
        loader.m_S_SetPathInfo(m_pPathInfo);
        MyDef::st_PB_SearchInfo search {start, end, nullptr, -1};
        if (loader.m_F_b_IsFindRecordByTimeRange(&search) && word < states.size())
            states[word] |= 1u << (d - 1);
    }
    m_nMarked = word < states.size() ? states[word] : 0;
    if (!m_pCalendar->SetDayState(months, states.data()))
        MyLib::g_S_Debug("SetDayState err");
}

void CPBSearchDlg::m_S_Search() {
    SYSTEMTIME day;
    if (!selectedDay(day))
        return;
    const TIME_ZONE_INFORMATION* zone = m_pSys ? &m_pSys->TimeZone : nullptr;
    std::vector<uint32_t> hours;
    // The call takes a writable pointer, so it gets a copy; `day` is needed unchanged for the
    // range below.
    SYSTEMTIME calc = day;
    // Sets the day bounds to which the bars, the selection and the result are relative.
    MyLib::g_S_CalDayHours(zone, &calc, &hours, &m_nDayStart, &m_nDayEnd);
    std::vector<unsigned> labels(hours.begin(), hours.end());
    m_pList->m_S_SetHours(&labels);

    readTypeMask(m_pTypes);
    m_aEventTypes.clear();
    for (int row = 0; row < m_pEvents->topLevelItemCount(); ++row)
        if (m_pEvents->topLevelItem(row)->checkState(0) == Qt::Checked)
            m_aEventTypes.push_back(m_pEvents->topLevelItem(row)->data(0, Qt::UserRole).toUInt());

    const uint64_t rangeStart = toUtcMs(day.wYear, day.wMonth, day.wDay, 0, 0, 0, 0, false);
    const uint64_t rangeEnd = toUtcMs(day.wYear, day.wMonth, day.wDay, 23, 59, 59, 999, true);
    std::list<RPBDef::struct_REC_INFO> periods;
    if (m_pPathInfo)
        for (int channel = 0; channel < kMaxCameras; ++channel) {
            MyLib::CLoadDataByFile loader;
            loader.m_S_SetPathInfo(m_pPathInfo);
            MyDef::st_PB_SearchInfo search {rangeStart, rangeEnd, m_szTypeMask, channel};
            loader.m_S_LoadOnlyVideoProfile(&search, periods);
        }

    m_pList->clear();
    m_pList->m_S_DeleteAllBars();
    // A row is added for each camera first, so that row number and channel agree while bars are
    // filled in; rows without records are removed afterwards.
    for (int i = 0; i < kMaxCameras; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "CAM%03d", i + 1);
        m_pList->m_F_n_AddRow(name, uint32_t(i));
    }
    const uint64_t dayLength = m_nDayEnd - m_nDayStart;
    bool hasRecords[kMaxCameras] = {};
    for (const RPBDef::struct_REC_INFO& period : periods) {
        const int channel = period.nChannel;
        // The channel is checked before it indexes hasRecords; periods that do not touch the day
        // are dropped here, as are cameras this user may not see.
        if (period.nEndTm < m_nDayStart || period.nStartTm > m_nDayEnd || channel >= kMaxCameras || !cameraAllowed(channel))
            continue;
        hasRecords[channel] = true;
        const unsigned type = period.nRecordType;
        const uint32_t colour = m_pTypes->m_F_n_GetColorByData(type, type < 5 ? kTypeDefaults[type] : kRed);
        MyLib::CTimeStateBar::TIME_STATE state;
        // Clips the period to the day and makes it relative to its start. With a day starting at
        // 1000, a period from 400 to 1500 becomes 0 to 500.
        state.start = period.nStartTm < m_nDayStart ? 0 : period.nStartTm - m_nDayStart;
        state.end = period.nEndTm > m_nDayEnd ? dayLength : period.nEndTm - m_nDayStart;
        state.colour = colour;
        m_pList->m_F_p_Bar(channel)->m_F_p_AddState(0, state);
    }
    if (m_bConsole && !m_aEventTypes.empty()) {
        MyLib::CEventLog log(m_pEnv);
        SYSTEMTIME from, to;
        MyLib::g_S_ChangeTimeType(rangeStart, from, nullptr);
        MyLib::g_S_ChangeTimeType(rangeEnd, to, nullptr);
        log.m_S_QueryLog(from, to, nullptr, m_aEventTypes, -1, 100000);
        const std::vector<MyLib::CEventLog::EVENT_LOG_TABLE> events = log.m_F_r_GetLogList();
        for (const auto& event : events) {
            if (event.strSource.size() < 2)
                continue;
            // The channel number follows the first character of the source: "x12" gives bar 12,
            // counted from zero. Sources without a number or beyond the camera range are passed
            // over.
            const dud::platform::LeadingNumber channel = dud::platform::readLeadingNumber(
                std::string_view(event.strSource).substr(1), dud::platform::NumberFront::BlanksAndSign, kMaxCameras);
            if (channel.end == 0 || channel.value < 0 || channel.value >= kMaxCameras)
                continue;
            MyLib::CTimeStateBar::TIME_STATE state;
            // An event begun before the day is drawn from the left edge, like periods.
            state.start = event.nStart < m_nDayStart ? 0 : event.nStart - m_nDayStart;
            // An end of 0 is drawn up to the right edge of the day, as for an event still open.
            state.end = event.nEnd == 0 ? dayLength : (event.nEnd < m_nDayStart ? 0 : event.nEnd - m_nDayStart);
            state.colour = m_pEvents->m_F_n_GetColorByData(uint32_t(event.nType), kRed);
            m_pList->m_F_p_Bar(int(channel.value))->m_F_p_AddState(1, state);
        }
    }
    // Goes backwards, so that removing a row does not shift those still to be visited.
    // takeTopLevelItem hands over ownership, hence the delete. Recorded periods alone decide: a
    // camera with events but no records loses its row.
    for (int row = kMaxCameras - 1; row >= 0; --row)
        if (!hasRecords[row])
            delete m_pList->takeTopLevelItem(row);
    for (int row = 0; row < m_pList->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_pList->topLevelItem(row);
        // Row numbers no longer match channels after the removal, so the channel comes from the
        // item's data.
        const unsigned data = item->data(0, Qt::UserRole).toUInt();
        if (data < kMaxCameras && m_szCameraMask[data] == '1')
            item->setCheckState(0, Qt::Checked);
    }
    // The day start may have moved under an unchanged selection, so the time fields have to be
    // worked out again.
    onSelectionChanged();
    m_pList->m_S_SetToolTips();
}

void CPBSearchDlg::onSelectionChanged() {
    m_nResultStart = m_nDayStart + m_pList->m_nSelStart;
    m_nResultEnd = m_nDayStart + m_pList->m_nSelEnd;
    const TIME_ZONE_INFORMATION* zone = m_pSys ? &m_pSys->TimeZone : nullptr;
    SYSTEMTIME s, e;
    MyLib::g_S_ChangeTimeType(m_nResultStart, s, zone);
    MyLib::g_S_ChangeTimeType(m_nResultEnd, e, zone);
    // setTime emits timeChanged at once. Unguarded, onTimeChanged would write the selection back
    // from fields that hold whole seconds, losing its milliseconds, and could do so with one field
    // still old.
    m_bSettingTimes = true;
    m_pStart->setTime(QTime(s.wHour, s.wMinute, s.wSecond));
    m_pEnd->setTime(QTime(e.wHour, e.wMinute, e.wSecond));
    m_bSettingTimes = false;
}

void CPBSearchDlg::onTimeChanged(bool startChanged) {
    if (m_bSettingTimes)
        return;
    SYSTEMTIME day;
    if (!selectedDay(day))
        return;
    const std::vector<unsigned>& labels = m_pList->m_aHours;
    // Tells whether an offset lies in the second pass of a repeated hour, which the time field
    // alone cannot show. With labels 0, 1, 2, 2, 3 and so on, an offset of 3.5 hours gives index
    // 3, whose label equals the one before, so it is the later 2:30; 2.5 hours gives index 2 and
    // the earlier one.
    const auto repeated = [&](uint64_t offset) {
        const size_t h = size_t(offset / 3600000);
        return labels.size() > 24 && h > 0 && h < labels.size() && labels[h] == labels[h - 1];
    };
    const bool startLater = repeated(m_pList->m_nSelStart);
    const bool endLater = repeated(m_pList->m_nSelEnd);
    QTime st = m_pStart->time();
    QTime et = m_pEnd->time();
    uint64_t start = toUtcMs(day.wYear, day.wMonth, day.wDay, st.hour(), st.minute(), st.second(), 0, startLater);
    // The 999 milliseconds make the span include the whole last second shown.
    uint64_t end = toUtcMs(day.wYear, day.wMonth, day.wDay, et.hour(), et.minute(), et.second(), 999, endLater);
    // The field just edited wins and the other follows it. Moving the start to 10:00:00 with the
    // end at 09:00:00 sets both to 10:00:00, a span of 999 milliseconds.
    if (start >= end) {
        m_bSettingTimes = true;
        if (startChanged) {
            m_pEnd->setTime(st);
            end = start + 999;
        } else {
            m_pStart->setTime(et);
            start = end - 999;
        }
        m_bSettingTimes = false;
    }
    // The day start follows the calendar even before a search.
    std::vector<uint32_t> hours;
    uint64_t dayStart = 0, dayEnd = 0;
    SYSTEMTIME calc = day;
    MyLib::g_S_CalDayHours(m_pSys ? &m_pSys->TimeZone : nullptr, &calc, &hours, &dayStart, &dayEnd);
    m_nDayStart = dayStart;
    m_nDayEnd = dayEnd;
    // The values are unsigned, so a time before the day start is held at 0 rather than wrapping to
    // a huge offset.
    m_pList->m_nSelStart = start < dayStart ? 0 : start - dayStart;
    m_pList->m_nSelEnd = end < dayStart ? 0 : end - dayStart;
    m_pList->m_S_InvalidateBars();
}

void CPBSearchDlg::onStateChanged(int wParam, qint64) {
    int count = 0;
    std::string list;
    for (int row = 0; row < m_pList->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_pList->topLevelItem(row);
        if (item->checkState(0) != Qt::Checked)
            continue;
        ++count;
        // Camera numbers are listed for wParam 1; otherwise the label shows just the count. They
        // are counted from 1, to match the "CAM001" style of the rows.
        if (wParam == 1)
            list += std::to_string(item->data(0, Qt::UserRole).toUInt() + 1) + ", ";
    }
    m_pLabel->setText(QString::fromStdString(text("SelectedCamera", 2151, "Selected Camera") + " " +
                                             std::to_string(count) + " : " + list));
}

bool CPBSearchDlg::m_F_b_Apply() {
    // Rebuilt from the checked rows alone, so cameras chosen earlier but absent from the current
    // list drop out.
    std::memset(m_szCameraMask, '0', 64);
    int count = 0;
    std::string select;
    for (int row = 0; row < m_pList->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_pList->topLevelItem(row);
        const unsigned data = item->data(0, Qt::UserRole).toUInt();
        if (item->checkState(0) != Qt::Checked || data >= kMaxCameras)
            continue;
        m_szCameraMask[data] = '1';
        ++count;
        // Counted from zero, unlike the label: CAM001 and CAM005 give "0,4,".
        select += std::to_string(data) + ",";
    }
    const uint64_t start = m_nDayStart + m_pList->m_nSelStart;
    const uint64_t end = m_nDayStart + m_pList->m_nSelEnd;
    return checkAndFill(count, start, end, select);
}

#include "moc_CPBSearchDlg.cpp"
