#pragma once
// A host for a month calendar: the calendar at its minimum size inside a child window of a given
// rectangle, with scroll bars when it does not fit. The calendar's selection and page changes
// reach the caller as the host's signals, carrying the id given to m_S_Init. GUI thread only.

#include <controls/PelligorExport.h>

#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <cstdint>

class QCalendarWidget;
class QScrollBar;

class PELLIGOR_EXPORT CMyMonthCalCtrl : public QWidget {
    Q_OBJECT
public:
    // Scroll codes of m_S_CalPos.
    static constexpr unsigned SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3,
                              SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5;
    static constexpr int vs_nBar = 16;        // a scroll bar's thickness and page, pixels
    static constexpr unsigned GMR_VISIBLE = 0, GMR_DAYSTATE = 1;

    struct stDef_ScrollInfo {
        int nMin = 0;
        int nMax = 0;
        int nPage = 0;
        int nPos = 0;
    };

    CMyMonthCalCtrl();
    ~CMyMonthCalCtrl() override;

    // Makes the host a visible child of parent at rect, the calendar in it at its minimum size,
    // and the scroll bars it needs.
    void m_S_Init(const QRect& rect, QWidget* parent, unsigned id);
    // Scrolls bar 0 (horizontal) or 1 (vertical); see the step rules in the source.
    void m_S_CalPos(unsigned scrollCode, unsigned thumbPos, int bar);

    // The selected day with a zero time of day.
    bool GetCurSel(QDateTime& selected) const;
    bool GetCurSel(QDate& selected) const;
    // The calendar's allowed range; the result says which bounds are set (1 minimum, 2 maximum).
    unsigned GetRange(QDate& minimum, QDate& maximum) const;
    // The shown month (GMR_VISIBLE) or every day of the grid (GMR_DAYSTATE, months partly shown
    // count); the number of months.
    int GetMonthRange(QDate& first, QDate& last, unsigned flags) const;
    // One word per month from the first month of GetMonthRange(GMR_DAYSTATE): bit d - 1 shows day
    // d in bold.
    bool SetDayState(int months, const uint32_t* states);

    QCalendarWidget* m_F_p_Calendar() const { return m_pCalendar; }
    QScrollBar* m_F_p_Bar(int bar) const;
    const stDef_ScrollInfo& m_F_o_ScrollInfo(int bar) const { return m_Scroll[bar ? 1 : 0]; }

signals:
    void m_sig_SelChange(unsigned id, QDate selected);
    void m_sig_ViewChange(unsigned id, int year, int month);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void m_S_OnBarAction(int bar, int action);
    void m_S_PlaceBars();

    QCalendarWidget* m_pCalendar = nullptr;
    QScrollBar* m_pBar[2] = {nullptr, nullptr};
    stDef_ScrollInfo m_Scroll[2];
    unsigned m_nId = 0;
};
