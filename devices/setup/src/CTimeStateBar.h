#pragma once
// One day of the schedule week: 00:00 to 24:00 across the bar's width, its periods as segments
// kept in start order. It keeps neighbouring periods a minute apart while segments are dragged,
// and proposes a new period by a drag across an empty part of the day (the selection band).
// The drag-select state is one set per process, read by the Schedule page. GUI thread only.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

class CTimeStateWnd;

class CTimeStateBar : public QWidget {
    Q_OBJECT
public:
    // One period of the day (ms after midnight). The bar creates and owns the segment window.
    struct TIME_STATE {
        CTimeStateWnd* pStateWnd = nullptr;
        uint64_t nStart = 0;
        uint64_t nEnd = 0;
        uint32_t nColor = 0xFFFFFF; // COLORREF, 0x00BBGGRR
    };

    CTimeStateBar();
    ~CTimeStateBar() override;

    // Makes the bar a visible child of `pParent` at `rect`, named after `nID`; the first bar made
    // (again after the band's bar is gone) also makes the selection band. False without a parent.
    virtual bool Create(const QRect& rect, QWidget* pParent, int nID);

    // Inserts a period; returns its index in start order, or -1 (nothing made) when it overlaps a
    // period of the bar or is no period of the day (start not before end, end after 23:59). On
    // success `record` names the new segment and holds the times floored to the minute.
    int m_F_n_InsertState(TIME_STATE& record);
    // Keeps a proposed record for index `nIndex` a minute from its neighbours, without storing it.
    void m_S_FitNeighbours(TIME_STATE& record, int nIndex);
    // Fits the record to its neighbours and stores it at `nIndex`; nothing happens for an index
    // outside the array or when the fitted record is no period of the day.
    void m_S_SetState(int nIndex, TIME_STATE& record);

    // Moves the band to `pBar` and clears the band, its limits and the pending drag-select.
    static void s_S_ResetSelection(CTimeStateBar* pBar);

    // What the segments report (indices outside the array are ignored).
    void m_S_OnStatePressed(int nIndex);
    void m_S_OnMoveState(int nIndex, int dxPx);
    void m_S_OnDragEnd(int nIndex, int screenX);
    void m_S_OnDragStart(int nIndex, int screenX);

    int m_nRow = -1;                     // the list row the bar lies on
    std::vector<TIME_STATE> m_arrState;  // sorted by start
    bool m_bTracking = false;            // the pointer's leaving will be noticed
    uint32_t m_dwLastTick = 0;           // tick of the band's last update

    // The shared drag-select state (one per process). The band window belongs to a bar and goes
    // with it; the next bar made makes it again.
    static QPointer<CTimeStateWnd> s_wndSelect;
    static TIME_STATE s_stSelect;     // the band's range; start and end -1 while there is none
    static uint64_t s_nSelLower;      // the earliest time the band may reach
    static uint64_t s_nSelUpper;      // the latest, -1 for no limit
    static int s_nPressX;             // bar x of the press that started a drag-select, else -1
    static uint64_t s_nAnchor;        // the time under that press
    static int s_nSelRow;             // row of the bar pressed on an empty part, else -1

signals:
    // A segment was pressed or changed (its index), or the bar was pressed (-1); with the row.
    void stateReported(int index, int row);
    // A drag-select ended with a band longer than a minute: add a period. Emitted from the event
    // loop after the mouse handling has returned, like a posted command.
    void addRequested();
    // Passed on from a double-clicked segment.
    void settingRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class CTimeStateWnd;

    void m_S_Attach(CTimeStateWnd* pWnd);
    void m_S_PlaceStates();
    // Applies a changed record at `nIndex`, repaints and reports it.
    void m_S_Commit(int nIndex, TIME_STATE& record);
    // The clamped time under bar x, held within the band's limits.
    uint64_t m_F_n_BandTime(int x) const;
    void m_S_SetBand(uint64_t t);
    static void s_S_PlaceBand();
};
