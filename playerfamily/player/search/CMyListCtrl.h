#pragma once
// A report list with check boxes in which every row carries a colour (0x00BBGGRR): column 1's
// text is drawn in it, and a "..." button at the row's right edge (shown by a click in column 1)
// opens the colour dialog. New rows are red; colours move with their rows. Row item data (the
// 32-bit value of m_F_n_GetColorByData) is Qt::UserRole of column 0. GUI thread only.

#include <QFont>
#include <QTreeWidget>

#include <cstdint>
#include <vector>

class QPushButton;

namespace MyLib {

class CMyListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr uint32_t kNewRowColour = 255;   // pure red

    explicit CMyListCtrl(QWidget* parent = nullptr);
    ~CMyListCtrl() override;

    // The font as it is stays the colour column's; the list's own font grows by `factor` (sizes
    // truncated toward zero).
    void m_S_SetFontScale(double factor);
    // The colour of the (last) row whose item data is `data`, else `defaultColour`.
    uint32_t m_F_n_GetColorByData(uint32_t data, uint32_t defaultColour) const;
    uint32_t m_F_n_GetRowColor(int row) const;
    void m_S_SetRowColor(int row, uint32_t colour);
    int m_F_n_GetChosenRow() const { return m_nChosenRow; }
    // The "..." button; null until first shown.
    QPushButton* m_F_p_ColorButton() const { return m_pButton; }
    const QFont& m_F_r_ListFont() const { return m_listFont; }

    static QColor toQColor(uint32_t colour);
    static uint32_t fromQColor(const QColor& colour);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showColorButton(int row, int column);
    void pickColor();

    int m_nChosenRow = -1;
    QPushButton* m_pButton = nullptr;
    std::vector<uint32_t> m_aColors;
    QFont m_listFont;
    friend class ColourCellDelegate;
};

} // namespace MyLib
