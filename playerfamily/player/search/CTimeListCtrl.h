#pragma once
// The day list of the normal search page: one row per camera, column 0 its name with a check
// box, column 1 a CTimeStateBar drawing the day's time axis with the recorded stretches (bands)
// over the events (full height). A drag on any bar selects one range of whole minutes for the
// whole list, drawn on every bar; "+" and "-" in the header stretch or shrink the axis.
// Times are ms from the start of the shown day. GUI thread only.

#include <QHeaderView>
#include <QTreeWidget>
#include <QWidget>

#include <cstdint>
#include <list>
#include <vector>

class QPushButton;

namespace MyLib {

class CTimeListCtrl;

class CTimeStateBar : public QWidget {
    Q_OBJECT
public:
    struct TIME_STATE {
        QRect rect;        // derived from start, end and the bar's size
        uint64_t start = 0;
        uint64_t end = 0;
        uint32_t colour = 0;   // 0x00BBGGRR
    };

    CTimeStateBar(CTimeListCtrl* list, QWidget* parent);

    // list 0 recorded stretches, 1 events.
    TIME_STATE* m_F_p_AddState(int list, TIME_STATE state);
    void m_S_RecalcStates();
    const std::list<TIME_STATE>& m_F_r_States(int list) const { return m_lists[list & 1]; }
    int m_F_n_Row() const { return m_nRow; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placeState(TIME_STATE& state, int list) const;
    uint64_t minuteAt(int x) const;

    friend class CTimeListCtrl;
    CTimeListCtrl* m_pList;
    int m_nRow = -1;
    bool m_bTracking = false;
    uint64_t m_nLastUpdate = 0;
    std::list<TIME_STATE> m_lists[2];
};

class CTimeListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    using TickFn = uint64_t (*)();
    static constexpr uint64_t kNoAnchor = ~0ull;

    explicit CTimeListCtrl(QWidget* parent = nullptr);
    ~CTimeListCtrl() override;

    // The local hour of each hour of the day (23, 24 or 25); null keeps the labels.
    void m_S_SetHours(const std::vector<unsigned>* labels);
    void m_S_DeleteAllBars();
    void m_S_SetToolTips();
    void m_S_InvalidateBars();
    // Adds a row "text" with a check box, item data `data` and its bar; returns the row.
    int m_F_n_AddRow(const QString& text, uint32_t data);
    CTimeStateBar* m_F_p_Bar(int row) const;
    int m_F_n_Scale() const { return m_nScale; }
    void m_S_Zoom(bool in);
    QPushButton* m_F_p_ZoomButton(bool in) const { return in ? m_pPlus : m_pMinus; }
    // Drag updates come at most once per 100 ms of this clock (tests give a fake).
    static void m_S_SetTickSource(TickFn fn);
    static uint64_t tickNow();

    std::vector<unsigned> m_aHours;
    uint64_t m_nDayLength = 86400000;
    uint64_t m_nSelStart = 0;
    uint64_t m_nSelEnd = 0;
    uint64_t m_nAnchor = kNoAnchor;
    int m_nLastClickedRow = -1;

signals:
    // A row's check state changed: (1, item data), or (0, 0).
    void stateChanged(int wParam, qint64 lParam);
    // The selection changed: (-1, 0) from a drag, (0, row) from a click on a row.
    void selectionChanged(int wParam, qint64 lParam);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class CTimeStateBar;
    friend class TimeHeader;
    void barSelectionChanged();
    void renumber();
    void applyWidth();
    // Each bar over its row's column-1 rectangle (Qt moves them again on its own layout passes).
    void placeBars();
    void onItemChanged(QTreeWidgetItem* item, int column);

    int m_nScale = 6;
    QPushButton* m_pPlus = nullptr;
    QPushButton* m_pMinus = nullptr;
    std::vector<CTimeStateBar*> m_aBars;
    bool m_bInCheck = false;
};

} // namespace MyLib
