/*
 * Holds a day's periods as a sorted array of times and derives the pixel positions of their
 * segment windows from it. A segment reports a drag; the handler copies the record, changes it,
 * fits it to its neighbours, and m_S_Commit stores and reports it. A drag on an empty part instead
 * stretches the selection band, one window shared by the bars and moved to the one pressed, and
 * may end by posting addRequested with the range left in s_stSelect.
 */
#include "CTimeStateBar.h"

#include "CTimeStateWnd.h"
#include "TimeBarRules.h"

#include <platform/Tick.h>

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

using namespace dud::devices::internal;

// A QPointer, because the band is destroyed along with the bar it lies on; it then reads null and
// the next Create makes a new band.
QPointer<CTimeStateWnd> CTimeStateBar::s_wndSelect;
CTimeStateBar::TIME_STATE CTimeStateBar::s_stSelect{nullptr, kNoTime, kNoTime, 0xFFFFFF};
uint64_t CTimeStateBar::s_nSelLower = kNoTime;
uint64_t CTimeStateBar::s_nSelUpper = kNoTime;
int CTimeStateBar::s_nPressX = -1;
uint64_t CTimeStateBar::s_nAnchor = kNoTime;
int CTimeStateBar::s_nSelRow = -1;

CTimeStateBar::CTimeStateBar() { setMouseTracking(true); }

CTimeStateBar::~CTimeStateBar() {
    for (TIME_STATE& state : m_arrState)
        delete state.pStateWnd;
}

bool CTimeStateBar::Create(const QRect& rect, QWidget* pParent, int nID) {
    if (!pParent)
        return false;
    setParent(pParent);
    setGeometry(rect);
    setObjectName(QString::number(nID));
    show();
    if (!s_wndSelect) {
        auto* band = new CTimeStateWnd;
        band->Create(QRect(), this);
        band->m_clrState = colorRefFromColor(palette().color(QPalette::Dark));
        // Index -1 marks the band: its window hands presses to the bar, and the segment handlers
        // here ignore that index.
        band->m_nIndex = -1;
        s_wndSelect = band;
        s_stSelect.pStateWnd = band;
        s_stSelect.nColor = band->m_clrState;
        m_S_Attach(band);
        s_S_PlaceBand();
    }
    return true;
}

void CTimeStateBar::m_S_Attach(CTimeStateWnd* pWnd) {
    connect(pWnd, &CTimeStateWnd::pressed, this, &CTimeStateBar::m_S_OnStatePressed);
    connect(pWnd, &CTimeStateWnd::moveRequested, this, &CTimeStateBar::m_S_OnMoveState);
    connect(pWnd, &CTimeStateWnd::endDragged, this, &CTimeStateBar::m_S_OnDragEnd);
    connect(pWnd, &CTimeStateWnd::startDragged, this, &CTimeStateBar::m_S_OnDragStart);
    connect(pWnd, &CTimeStateWnd::settingRequested, this, &CTimeStateBar::settingRequested);
}

int CTimeStateBar::m_F_n_InsertState(TIME_STATE& record) {
    const uint64_t start = record.nStart, end = record.nEnd;
    if (!isStorablePeriod(floorToMinute(start), floorToMinute(end)))
        return -1;
    // Strict comparisons: a period touching a neighbour, or equal to one, is accepted.
    for (const TIME_STATE& p : m_arrState) {
        // Against a period 08:00 to 10:00, the first test turns away 09:00 to 11:00, the second
        // 07:00 to 09:00 and the third 07:00 to 11:00.
        if ((p.nStart < start && start < p.nEnd) || (p.nStart < end && end < p.nEnd) ||
            (start < p.nStart && p.nEnd < end))
            return -1;
    }
    record.nStart = floorToMinute(start);
    record.nEnd = floorToMinute(end);
    // After every period that starts no later, so the array stays in start order.
    const auto at = std::find_if(m_arrState.begin(), m_arrState.end(),
                                 [&](const TIME_STATE& p) { return record.nStart < p.nStart; });
    const int index = int(at - m_arrState.begin());

    auto* wnd = new CTimeStateWnd;
    wnd->Create(QRect(), this);
    wnd->m_clrState = record.nColor;
    wnd->m_nIndex = index;
    m_S_Attach(wnd);
    record.pStateWnd = wnd;
    m_arrState.insert(at, record);

    // Segments after the new one have moved up a place; they report by m_nIndex, so an old index
    // would change a neighbour's record.
    for (size_t j = 0; j < m_arrState.size(); ++j) {
        m_arrState[j].pStateWnd->m_nIndex = int(j);
        m_arrState[j].pStateWnd->m_clrState = m_arrState[j].nColor;
    }
    m_S_PlaceStates();
    update();
    return index;
}

// The end is drawn back first, then the start pushed forward: an end of 10:00 before a period that
// starts at 10:00 becomes 09:59. The two steps can leave the start past the end, which the callers
// or m_S_SetState have to deal with. An index of -1 is checked against the first period, one equal
// to the count against the last.
void CTimeStateBar::m_S_FitNeighbours(TIME_STATE& record, int nIndex) {
    const int count = int(m_arrState.size());
    if (nIndex + 1 >= 0 && nIndex + 1 < count) {
        const uint64_t nextStart = m_arrState[size_t(nIndex + 1)].nStart;
        if (record.nEnd >= nextStart)
            record.nEnd = nextStart >= kMinuteMs ? nextStart - kMinuteMs : 0;
    }
    if (nIndex > 0 && nIndex - 1 < count) {
        const uint64_t prevEnd = m_arrState[size_t(nIndex - 1)].nEnd;
        if (prevEnd >= record.nStart)
            record.nStart = prevEnd + kMinuteMs;
    }
}

void CTimeStateBar::m_S_SetState(int nIndex, TIME_STATE& record) {
    const int count = int(m_arrState.size());
    if (nIndex < 0 || nIndex >= count)
        return;
    if (nIndex > 0 && m_arrState[size_t(nIndex - 1)].nEnd >= record.nStart)
        record.nStart = m_arrState[size_t(nIndex - 1)].nEnd + kMinuteMs;
    if (nIndex + 1 < count) {
        const uint64_t nextStart = m_arrState[size_t(nIndex + 1)].nStart;
        if (record.nEnd >= nextStart)
            record.nEnd = nextStart >= kMinuteMs ? nextStart - kMinuteMs : 0;
    }
    // A period squeezed out of shape, or pushed out of the day, keeps what it was.
    if (!isStorablePeriod(record.nStart, record.nEnd))
        return;
    TIME_STATE& stored = m_arrState[size_t(nIndex)];
    // The window pointer comes from the stored record, so the bar keeps its own segment whatever
    // the caller's record holds. The array needs no sorting afterwards, as the fitted period still
    // lies between its neighbours.
    record.pStateWnd = stored.pStateWnd;
    stored = record;
    stored.pStateWnd->m_clrState = stored.nColor;
    m_S_PlaceStates();
}

void CTimeStateBar::s_S_ResetSelection(CTimeStateBar* pBar) {
    if (s_wndSelect && pBar && s_wndSelect->parentWidget() != pBar) {
        // Drops the links to the old bar; otherwise both bars would act on the band's signals.
        if (QWidget* old = s_wndSelect->parentWidget())
            QObject::disconnect(s_wndSelect, nullptr, old, nullptr);
        s_wndSelect->setParent(pBar);
        pBar->m_S_Attach(s_wndSelect);
        s_wndSelect->show();
    }
    s_stSelect.nStart = kNoTime;
    s_stSelect.nEnd = kNoTime;
    s_nSelLower = kNoTime;
    s_nSelUpper = kNoTime;
    s_nPressX = -1;
    s_nAnchor = kNoTime;
    s_nSelRow = -1;
    s_S_PlaceBand();
}

void CTimeStateBar::s_S_PlaceBand() {
    if (!s_wndSelect)
        return;
    const QWidget* bar = s_wndSelect->parentWidget();
    if (!bar)
        return;
    s_wndSelect->setGeometry(periodRect(s_stSelect.nStart, s_stSelect.nEnd, bar->width(), bar->height()));
}

void CTimeStateBar::m_S_PlaceStates() {
    for (const TIME_STATE& state : m_arrState)
        state.pStateWnd->setGeometry(periodRect(state.nStart, state.nEnd, width(), height()));
    if (s_wndSelect && s_wndSelect->parentWidget() == this)
        s_S_PlaceBand();
}

// The report goes out even if m_S_SetState refused the record; the array then still holds the old
// times.
void CTimeStateBar::m_S_Commit(int nIndex, TIME_STATE& record) {
    m_S_SetState(nIndex, record);
    update();
    emit stateReported(nIndex, m_nRow);
}

void CTimeStateBar::m_S_OnStatePressed(int nIndex) {
    if (nIndex < 0 || nIndex >= int(m_arrState.size()))
        return;
    emit stateReported(nIndex, m_nRow);
}

// Moves the leading edge, fits it, and sets the other edge from the old length, so a period
// stopped by a neighbour keeps its length. Moving 08:00 to 10:00 right by 90 minutes with the next
// period at 11:00 gives an end of 11:30, fitted to 10:59, and a start of 08:59.
void CTimeStateBar::m_S_OnMoveState(int nIndex, int dxPx) {
    if (nIndex < 0 || nIndex >= int(m_arrState.size()))
        return;
    TIME_STATE record = m_arrState[size_t(nIndex)];
    const uint64_t length = record.nEnd - record.nStart;
    const uint64_t distance = moveDistanceToTime(dxPx, width());
    if (dxPx > 0) {
        record.nEnd += distance;
        if (record.nEnd >= kDayMs)
            record.nEnd = kLastMinuteMs;
        m_S_FitNeighbours(record, nIndex);
        record.nStart = record.nEnd >= length ? record.nEnd - length : 0;
    } else if (dxPx < 0) {
        // Times are unsigned: without the test, a move back past midnight would wrap to a huge
        // value.
        record.nStart = distance > record.nStart ? 0 : record.nStart - distance;
        m_S_FitNeighbours(record, nIndex);
        record.nEnd = std::min(record.nStart + length, kLastMinuteMs);
    }
    m_S_Commit(nIndex, record);
}

void CTimeStateBar::m_S_OnDragEnd(int nIndex, int screenX) {
    if (nIndex < 0 || nIndex >= int(m_arrState.size()))
        return;
    TIME_STATE record = m_arrState[size_t(nIndex)];
    const int left = mapToGlobal(QPoint(0, 0)).x();
    record.nEnd = screenXToTime(screenX, left, left + width());
    m_S_FitNeighbours(record, nIndex);
    if (record.nEnd >= kDayMs)
        record.nEnd = kLastMinuteMs;
    if (record.nStart >= record.nEnd)
        record.nEnd = std::min(record.nStart + kEdgeDragMinMs, kLastMinuteMs);
    m_S_Commit(nIndex, record);
}

void CTimeStateBar::m_S_OnDragStart(int nIndex, int screenX) {
    if (nIndex < 0 || nIndex >= int(m_arrState.size()))
        return;
    TIME_STATE record = m_arrState[size_t(nIndex)];
    const int left = mapToGlobal(QPoint(0, 0)).x();
    record.nStart = screenXToTime(screenX, left, left + width());
    m_S_FitNeighbours(record, nIndex);
    if (record.nStart >= record.nEnd)
        record.nStart = record.nEnd >= kEdgeDragMinMs ? record.nEnd - kEdgeDragMinMs : 0;
    m_S_Commit(nIndex, record);
}

void CTimeStateBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Rounded down, so pixels left over at the right stay blank, and a bar narrower than
    // kGridCells pixels shows no grid.
    const int cell = width() / kGridCells;
    if (cell <= 0)
        return;
    painter.setPen(colorFromColorRef(kGridColorRef));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < kGridCells; ++i)
        painter.drawRect(QRect(i * cell, 0, cell, height()).adjusted(0, 0, -1, -1));
}

// The times are kept and the pixels recomputed, so a bar shrunk to nothing while its row is
// scrolled away gets its segments back in the right places.
void CTimeStateBar::resizeEvent(QResizeEvent*) { m_S_PlaceStates(); }

// The lower limit is applied last and wins if the two cross. With limits 10:01 and 13:59, a
// pointer at 15:00 gives 13:59.
uint64_t CTimeStateBar::m_F_n_BandTime(int x) const {
    // Unsigned comparison: an upper limit of -1 limits nothing.
    return std::max(std::min(barXToTime(x, width(), true), s_nSelUpper), s_nSelLower);
}

void CTimeStateBar::m_S_SetBand(uint64_t t) {
    s_stSelect.nStart = std::min(s_nAnchor, t);
    s_stSelect.nEnd = std::max(s_nAnchor, t);
    s_S_PlaceBand();
    update();
}

void CTimeStateBar::mousePressEvent(QMouseEvent* event) {
    s_S_ResetSelection(this); // the press activates the bar
    if (event->button() != Qt::LeftButton)
        return;
    CTimeStateWnd::s_S_SetFocusWnd(nullptr);
    const int x = event->position().toPoint().x();
    const uint64_t t = barXToTime(x, width(), false);
    s_S_ResetSelection(this);
    emit stateReported(-1, m_nRow);
    // Set after the report, so a receiver that resets the selection does not wipe the new anchor
    // and limits.
    s_nAnchor = t;
    s_nSelLower = 0;
    s_nSelUpper = kNoTime;
    // With periods 08:00 to 10:00 and 14:00 to 16:00, a press at 12:00 sets the limits to 10:01
    // and 13:59. Start order matters: the last period that ended earlier sets the lower limit, and
    // the first later one the upper.
    for (const TIME_STATE& p : m_arrState) {
        if (p.nStart <= t && t <= p.nEnd) {
            s_nAnchor = kNoTime; // inside a period: no drag-select
            return;
        }
        if (p.nEnd < t)
            s_nSelLower = p.nEnd + kMinuteMs;
        if (t < p.nStart && s_nSelUpper == kNoTime)
            s_nSelUpper = p.nStart - kMinuteMs;
    }
    s_nPressX = x;
    s_nSelRow = m_nRow;
    CTimeStateWnd::s_S_SetFocusWnd(nullptr);
}

void CTimeStateBar::mouseMoveEvent(QMouseEvent* event) {
    m_bTracking = true;
    const int x = event->position().toPoint().x();
    if (s_nPressX == -1 || std::abs(x - s_nPressX) <= kDragThresholdPx)
        return;
    // Updates closer together than kBandIntervalMs are skipped; the release places the band at the
    // final position regardless.
    const uint32_t now = barTickMs();
    if (dud::platform::tickElapsedMs(now, m_dwLastTick) <= kBandIntervalMs)
        return;
    m_dwLastTick = now;
    m_S_SetBand(m_F_n_BandTime(x));
}

void CTimeStateBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || s_nPressX == -1)
        return;
    // Must come before the anchor is cleared, since the band is measured from it.
    m_S_SetBand(m_F_n_BandTime(event->position().toPoint().x()));
    s_nPressX = -1;
    s_nAnchor = kNoTime;
    if (s_stSelect.nEnd - s_stSelect.nStart > kMinuteMs)
        QMetaObject::invokeMethod(this, [this] { emit addRequested(); }, Qt::QueuedConnection);
}

void CTimeStateBar::mouseDoubleClickEvent(QMouseEvent*) {
    // A bar knows no double-click: the second press has already been handled as a press.
}

void CTimeStateBar::leaveEvent(QEvent*) { m_bTracking = false; }
