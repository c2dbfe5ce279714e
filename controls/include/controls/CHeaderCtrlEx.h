#pragma once
// The header of CListCtrlEx: a background gradient that repeats every 20 px, 80 % of the usual
// height, titles cut to the room they have and a select-all check box over every column whose
// cells carry check boxes. GUI thread only.

#include <controls/PelligorExport.h>

#include <QHeaderView>
#include <QString>

#include <vector>

class QCheckBox;

// One column as the list inserted it (kept in insertion order, not column order).
struct stDef_ListColumn {
    int nColumn = 0;
    int nCheck = -1;   // -1 no check boxes, 0 unchecked, 1 checked
    QString strTitle;
    QCheckBox* pCheckBox = nullptr;   // owned by the header (Qt parent), made on the first paint
};

class PELLIGOR_EXPORT CHeaderCtrlEx : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int vs_nFirstCheckBoxId = 1000;
    static constexpr int vs_nMaxTitle = 259;

    explicit CHeaderCtrlEx(QWidget* parent = nullptr);
    ~CHeaderCtrlEx() override;

    // A click on the header check box of control id 1000 + column.
    void OnBnClickedCheckBox(int id);
    // Acts as a click on that column's header check box.
    void OnCancelSelectAll(int column);

    // Appends a column record; the title is cut to 259 characters.
    void m_S_AddColumn(int column, int check, const QString& title);
    // The record of that column (first in insertion order), null when there is none.
    const stDef_ListColumn* m_F_p_Column(int column) const;

    QSize sizeHint() const override;

signals:
    // A header check box changed: every cell of the column follows it.
    void m_S_ChangeAllCheckBoxStatus(bool checked, int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::vector<stDef_ListColumn> m_vecColumns;
    bool m_bPainted = false;
};

namespace dud::controls {

// The title as the header shows it in `room` pixels: nothing when room <= 15, else at most
// room / 10 characters followed by "..." when the title is longer.
PELLIGOR_EXPORT QString shownHeaderTitle(const QString& title, int room);

} // namespace dud::controls
