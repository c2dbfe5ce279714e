#pragma once
// A report list that sorts its own rows by the texts of a column when the user clicks that
// column's header: the first click on a column ascending, the next descending, another column
// ascending again. It keeps no records of its own. GUI thread only.

#include <controls/PelligorExport.h>

#include <QTreeWidget>

class PELLIGOR_EXPORT CSListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CSListCtrl(QWidget* parent = nullptr);
    ~CSListCtrl() override;

    // A header click on column c: sets the direction and sorts the rows.
    void OnHdnItemclick(int column);
    // Compares rows index1 and index2 of list in its sort column; < 0, 0 or > 0.
    static int s_S_CompareFunc(int index1, int index2, const CSListCtrl* list);

    int m_F_n_SortColumn() const { return m_nSortCol; }
    bool m_F_b_Ascending() const { return m_bAscending; }

private:
    int m_nSortCol = -1;
    bool m_bAscending = false;
};
