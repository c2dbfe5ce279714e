#pragma once
// The report list of the list dialogs: striped rows, a green focused row, its own check box in
// any column that asks for one (with a select-all box in that column's header), click-to-sort on
// every column and a 64-bit value per row. Rows hold their cell records; rows added through
// QTreeWidget's own calls have none and are drawn and handled without check boxes. GUI thread only.

#include <controls/PelligorExport.h>

#include <QTreeWidget>

#include <cstdint>

class CHeaderCtrlEx;

class PELLIGOR_EXPORT CListCtrlEx : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr uint32_t vs_nCheckBoxes = 4;   // the extended style that turns on column 0's boxes

    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    // Switches column 0's check boxes on when the style asks for them; returns the previous style.
    uint32_t SetExtendedStyle(uint32_t style);

    // Appends the column record and the column; returns the column's index, -1 on a bad index.
    int InsertColumn(int column, const QString& title, int format = 0, int width = -1, int subItem = -1);
    int InsertColumn(int column, const QString& title, int format, int width, int subItem, bool checkBox);

    // Inserts a row (at the end when row is past it); its index, -1 when row < 0.
    int InsertItem(int row, const QString& text);
    bool SetItemText(int row, int column, const QString& text);
    bool SetItemText(int row, int column, bool check, const QString& text);
    bool SetItemData(int row, uint64_t value);
    uint64_t GetItemData(int row) const;
    bool DeleteItem(int row);
    bool DeleteAllItems();
    bool SetCheck(int row, int column, bool check);
    bool GetCheck(int row, int column) const;
    // Keeps the selection shown when the list has no focus.
    void m_S_SetShowSelectionAlways(bool on) { m_bShowSelAlways = on; }

    // Every cell of the column checked or unchecked (the header's select-all box).
    void OnChangeAllCheckBoxStatus(bool checked, int column);
    // A header click: the same column again flips the direction, another sorts ascending.
    void OnColumnClick(int column);
    void m_S_Sort(int column, bool ascending);

    int m_F_n_SortColumn() const { return m_nSortCol; }
    bool m_F_b_Ascending() const { return m_bAscending; }
    CHeaderCtrlEx* m_F_p_Header() const { return m_pHeader; }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_F_n_GetHeadCheckStatus(int column) const;
    int m_F_n_GetColumnCount() const;
    void m_S_DrawCheckBox(QPainter* painter, int row) const;

    CHeaderCtrlEx* m_pHeader;
    uint32_t m_nExtendedStyle = 0;
    bool m_bCheckBoxes = false;
    bool m_bShowSelAlways = false;
    int m_nSortCol = -1;
    bool m_bAscending = false;
};
