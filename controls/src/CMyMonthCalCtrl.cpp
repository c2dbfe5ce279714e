/*
 * Hosts a calendar widget at its minimum size and, where the host is smaller, scrolls it with two
 * bars. m_S_Init must run first: it creates the calendar and the bars, and until then the getters
 * and SetDayState report failure. A bar action goes through m_S_OnBarAction to m_S_CalPos, which
 * keeps the position in m_Scroll and moves the calendar the opposite way. Bar ranges and
 * visibility are set in m_S_Init; a resize just places the bars anew.
 */
#include <controls/CMyMonthCalCtrl.h>

#include <QCalendarWidget>
#include <QScrollBar>
#include <QTextCharFormat>

CMyMonthCalCtrl::CMyMonthCalCtrl() = default;

CMyMonthCalCtrl::~CMyMonthCalCtrl() = default;

QScrollBar* CMyMonthCalCtrl::m_F_p_Bar(int bar) const
{
    return m_pBar[bar ? 1 : 0];
}

void CMyMonthCalCtrl::m_S_Init(const QRect& rect, QWidget* parent, unsigned id)
{
    m_nId = id;
    setParent(parent);
    setGeometry(rect);
    m_pCalendar = new QCalendarWidget(this);
    m_pCalendar->setObjectName(QStringLiteral("0"));
    m_pCalendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    m_pCalendar->setGeometry(QRect(QPoint(0, 0), m_pCalendar->minimumSizeHint()));
    connect(m_pCalendar, &QCalendarWidget::selectionChanged, this,
            [this] { emit m_sig_SelChange(m_nId, m_pCalendar->selectedDate()); });
    connect(m_pCalendar, &QCalendarWidget::currentPageChanged, this,
            [this](int year, int month) { emit m_sig_ViewChange(m_nId, year, month); });

    const QSize host = size();
    const QSize cal = m_pCalendar->size();
    const bool fitsX = host.width() >= cal.width();
    const bool fitsY = host.height() >= cal.height();
    // A shown bar covers vs_nBar pixels in the other direction, so the other bar's range grows by
    // as much. A calendar 260 wide in a host 200 wide scrolls by 60, or by 60 + vs_nBar when the
    // vertical bar is shown too.
    const int extra[2] = {fitsY ? 0 : vs_nBar, fitsX ? 0 : vs_nBar};
    const bool fits[2] = {fitsX, fitsY};
    const int over[2] = {cal.width() - host.width(), cal.height() - host.height()};
    for (int bar = 0; bar < 2; ++bar) {
        auto* sb = new QScrollBar(bar ? Qt::Vertical : Qt::Horizontal, this);
        m_pBar[bar] = sb;
        m_Scroll[bar] = {0, fits[bar] ? 0 : over[bar] + extra[bar], vs_nBar, 0};
        sb->setRange(0, m_Scroll[bar].nMax);
        sb->setPageStep(vs_nBar);
        sb->setSingleStep(vs_nBar);
        sb->setVisible(!fits[bar]);
        connect(sb, &QScrollBar::actionTriggered, this, [this, bar](int action) { m_S_OnBarAction(bar, action); });
    }
    m_S_PlaceBars();
    show();
}

void CMyMonthCalCtrl::m_S_PlaceBars()
{
    if (!m_pBar[0])
        return;
    // isVisibleTo() tells whether a bar will show once the host does; isVisible() would be false
    // while the host is still hidden.
    const bool both = m_pBar[0]->isVisibleTo(this) && m_pBar[1]->isVisibleTo(this);
    const int corner = both ? vs_nBar : 0;
    m_pBar[0]->setGeometry(0, height() - vs_nBar, width() - corner, vs_nBar);
    m_pBar[1]->setGeometry(width() - vs_nBar, 0, vs_nBar, height() - corner);
    m_pBar[0]->raise();
    m_pBar[1]->raise();
}

void CMyMonthCalCtrl::resizeEvent(QResizeEvent*)
{
    m_S_PlaceBars();
}

// actionTriggered comes after the slider position has moved but before the value follows, so the
// position is read as the thumb and then put back. Actions outside the list, such as a jump to an
// end, keep a code for which m_S_CalPos has no step.
void CMyMonthCalCtrl::m_S_OnBarAction(int bar, int action)
{
    QScrollBar* sb = m_pBar[bar];
    unsigned code = ~0u;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: break;
    }
    const int thumb = sb->sliderPosition();
    // The bar would apply its own clamping; ours differs near the end, so it takes our position.
    sb->setSliderPosition(m_Scroll[bar].nPos);
    m_S_CalPos(code, unsigned(thumb), bar);
}

void CMyMonthCalCtrl::m_S_CalPos(unsigned scrollCode, unsigned thumbPos, int bar)
{
    stDef_ScrollInfo& si = m_Scroll[bar ? 1 : 0];
    int step = 0;
    switch (scrollCode) {
    case SB_LINEUP:
    case SB_PAGEUP: step = -si.nPage; break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN: step = si.nPage; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: step = int(thumbPos) - si.nPos; break;
    default: break;
    }
    // With nMax 60 and nPage 20, a step down from 30 would reach 50, past 60 - 20 = 40, so the
    // step becomes 30 and ends at 60.
    if (si.nPos + step < 0)
        step = -si.nPos;
    else if (si.nPos + step > si.nMax - si.nPage)
        step = si.nMax - si.nPos;   // a step near the end goes all the way to the maximum
    if (step == 0 || !m_pCalendar)
        return;
    si.nPos += step;
    if (QScrollBar* sb = m_F_p_Bar(bar)) {
        // Unblocked, setSliderPosition() could raise actionTriggered and come back in through
        // m_S_OnBarAction.
        const QSignalBlocker quiet(sb);
        sb->setSliderPosition(si.nPos);
    }
    m_pCalendar->move(m_pCalendar->pos() - (bar ? QPoint(0, step) : QPoint(step, 0)));
    update();
}

bool CMyMonthCalCtrl::GetCurSel(QDateTime& selected) const
{
    if (!m_pCalendar)
        return false;
    selected = QDateTime(m_pCalendar->selectedDate(), QTime(0, 0, 0, 0));
    return true;
}

bool CMyMonthCalCtrl::GetCurSel(QDate& selected) const
{
    if (!m_pCalendar)
        return false;
    selected = m_pCalendar->selectedDate();
    return true;
}

// Bit 0 of the result says that the minimum is valid, bit 1 the maximum.
unsigned CMyMonthCalCtrl::GetRange(QDate& minimum, QDate& maximum) const
{
    if (!m_pCalendar)
        return 0;
    minimum = m_pCalendar->minimumDate();
    maximum = m_pCalendar->maximumDate();
    return (minimum.isValid() ? 1u : 0u) | (maximum.isValid() ? 2u : 0u);
}

int CMyMonthCalCtrl::GetMonthRange(QDate& first, QDate& last, unsigned flags) const
{
    if (!m_pCalendar)
        return 0;
    const QDate month(m_pCalendar->yearShown(), m_pCalendar->monthShown(), 1);
    if (flags != GMR_DAYSTATE) {
        first = month;
        last = month.addDays(month.daysInMonth() - 1);
        return 1;
    }
    // The grid is six weeks; a month starting on the first day of the week shows a whole week
    // of the month before.
    int lead = (month.dayOfWeek() - int(m_pCalendar->firstDayOfWeek()) + 7) % 7;
    if (lead == 0)
        lead = 7;
    // For a 30-day month starting on a Saturday, with weeks from Monday, lead is (6 - 1 + 7) % 7 =
    // 5, and 41 days after that start comes the 7th of the next month. As lead runs from 1 to 7,
    // the grid reaches into both neighbouring months and the result is 3.
    first = month.addDays(-lead);
    last = first.addDays(6 * 7 - 1);
    return (first.month() != month.month() ? 1 : 0) + 1 + (last.month() != month.month() ? 1 : 0);
}

// states[0] belongs to the month in which the grid starts, so states[1] is the month shown. Bit 0
// is the 1st: a value of 5 makes the 1st and 3rd bold. The array must hold at least `months`
// values.
bool CMyMonthCalCtrl::SetDayState(int months, const uint32_t* states)
{
    if (!m_pCalendar || months <= 0 || !states)
        return false;
    QDate first;
    QDate last;
    GetMonthRange(first, last, GMR_DAYSTATE);
    // A null date clears the formats of all dates, so bold days from an earlier call go.
    m_pCalendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    const QDate firstMonth(first.year(), first.month(), 1);
    for (int m = 0; m < months; ++m) {
        const QDate monthStart = firstMonth.addMonths(m);
        for (int day = 1; day <= monthStart.daysInMonth() && day <= 32; ++day) {
            if (states[m] & (1u << (day - 1)))
                m_pCalendar->setDateTextFormat(monthStart.addDays(day - 1), bold);
        }
    }
    return true;
}
