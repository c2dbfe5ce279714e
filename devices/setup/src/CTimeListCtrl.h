#pragma once
// The Schedule page's week list: a report list with a day name in column 0 and, over column 1 of
// every row, that day's CTimeStateBar. A bar is made when its row is inserted and goes with it;
// the header of column 1 carries the hour ruler. The list passes what its bars report on to the
// page. GUI thread only.

#include <QTreeWidget>

#include <vector>

class CTimeStateBar;
class QPainter;

class CTimeListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CTimeListCtrl(QWidget* parent = nullptr);
    ~CTimeListCtrl() override;

    // Destroys every bar, last first.
    void m_S_DeleteAllBars();
    // Draws the hour ruler into the header section `section` of the bar column.
    void m_S_DrawRuler(QPainter& painter, const QRect& section) const;
    // Tells every bar the row it lies on (bars are kept in row order).
    void m_S_UpdateBarRows();
    // Repaints the bars of the rows in view.
    void m_S_RedrawBars();

    std::vector<CTimeStateBar*> m_arrBars; // bar i lies on row i; the list owns them

    static constexpr int kDayColumnWidth = 80;
    static constexpr int kBarColumnWidth = 576;
    static constexpr int kMinRowHeight = 20;

signals:
    // A day was pressed: the period's index in that day's bar (-1 for an empty part of the bar, 0
    // for a press on the day's name) and the row.
    void daySelected(int index, int row);
    // Passed on from the bars, after the mouse handling has returned: add a period from the band;
    // edit the selected period.
    void addRequested();
    void settingRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    void m_S_OnRowsInserted(const QModelIndex& parent, int first, int last);
    void m_S_OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void m_S_OnModelReset();
    // Lays every bar over its row's column 1, or on the empty rectangle when the row is out of view.
    void m_S_PlaceBars();
    bool m_F_b_RowInView(int row, QRect* bounds = nullptr) const;
};
