/*
 * Keeps one colour per top-level row in m_aColors, which handlers on the model's signals hold in
 * step with the rows, and draws column 1 from it through a delegate. A left press first clears the
 * chosen row and hides the button; the itemClicked signal that follows stores the new row and, for
 * column 1, places the button there. Pressing the button opens the dialog, and an accepted colour
 * returns through m_S_SetRowColor, which repaints.
 */
#include "CMyListCtrl.h"

#include <QColorDialog>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace MyLib {

// Paints column 1: white (highlight for the chosen row) with the text in the row's colour.
class ColourCellDelegate : public QStyledItemDelegate {
public:
    explicit ColourCellDelegate(CMyListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        // A row that has no entry in m_aColors gets the standard painting.
        if (row < 0 || row >= static_cast<int>(m_list->m_aColors.size())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QRect cell = option.rect.adjusted(1, 0, 0, -1);
        const QColor back = row == m_list->m_nChosenRow ? option.palette.color(QPalette::Highlight) : QColor(Qt::white);
        painter->save();
        painter->fillRect(cell, back);
        painter->setFont(m_list->m_listFont);
        painter->setPen(CMyListCtrl::toQColor(m_list->m_aColors[size_t(row)]));
        painter->drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data().toString());
        painter->restore();
    }

private:
    CMyListCtrl* m_list;
};

// Red sits in the lowest byte, so 0x00FF8000 gives red 0, green 128, blue 255; the top byte is
// ignored.
QColor CMyListCtrl::toQColor(uint32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

uint32_t CMyListCtrl::fromQColor(const QColor& colour) {
    return uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
}

CMyListCtrl::CMyListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setColumnCount(2);
    setItemDelegateForColumn(1, new ColourCellDelegate(this));
    m_listFont = font();
    // Colours stay parallel to the rows however they are inserted or removed.
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        if (parent.isValid())
            return;
        // Both ends of the range are inclusive: first 2 and last 3 put two entries before index 2.
        // The min keeps the insert position within the vector.
        m_aColors.insert(m_aColors.begin() + std::min<size_t>(size_t(first), m_aColors.size()), size_t(last - first + 1),
                         kNewRowColour);
    });
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (parent.isValid() || first >= static_cast<int>(m_aColors.size()))
                    return;
                m_aColors.erase(m_aColors.begin() + first,
                                m_aColors.begin() + std::min<size_t>(size_t(last) + 1, m_aColors.size()));
            });
    // A reset reports no single rows, so the vector is rebuilt to the current count and earlier
    // colours are lost.
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { m_aColors.assign(size_t(topLevelItemCount()), kNewRowColour); });
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        showColorButton(indexOfTopLevelItem(item), column);
    });
}

// The model outlives this part of the object while the base class is destroyed.
CMyListCtrl::~CMyListCtrl() { disconnect(model(), nullptr, this, nullptr); }

void CMyListCtrl::m_S_SetFontScale(double factor) {
    // Saved before the enlargement, because the delegate draws column 1 with this font. Repeated
    // calls compound: 10 points with factor 1.5 become 15, and a second call keeps 15 here and
    // sets 22.
    m_listFont = font();
    QFont large = m_listFont;
    if (large.pixelSize() > 0)
        large.setPixelSize(static_cast<int>(large.pixelSize() * factor));
    else
        large.setPointSizeF(static_cast<int>(large.pointSizeF() * factor));
    setFont(large);
}

uint32_t CMyListCtrl::m_F_n_GetColorByData(uint32_t data, uint32_t defaultColour) const {
    uint32_t colour = defaultColour;
    // The scan goes on after a match, which is what makes the last matching row win.
    for (int row = 0; row < topLevelItemCount() && row < static_cast<int>(m_aColors.size()); ++row)
        if (topLevelItem(row)->data(0, Qt::UserRole).toUInt() == data)
            colour = m_aColors[size_t(row)];
    return colour;
}

uint32_t CMyListCtrl::m_F_n_GetRowColor(int row) const {
    return row >= 0 && row < static_cast<int>(m_aColors.size()) ? m_aColors[size_t(row)] : kNewRowColour;
}

void CMyListCtrl::m_S_SetRowColor(int row, uint32_t colour) {
    if (row < 0 || row >= static_cast<int>(m_aColors.size()))
        return;
    m_aColors[size_t(row)] = colour;
    viewport()->update();
}

void CMyListCtrl::showColorButton(int row, int column) {
    if (!m_pButton) {
        // A child of the viewport, so the item rectangles used below are already in its
        // coordinates.
        m_pButton = new QPushButton("...", viewport());
        m_pButton->setObjectName("1000");
        m_pButton->hide();
        connect(m_pButton, &QPushButton::clicked, this, &CMyListCtrl::pickColor);
    }
    m_nChosenRow = row;
    if (row >= 0 && column == 1) {
        QRect rect = visualItemRect(topLevelItem(row));
        rect.setLeft(0);
        rect.setRight(viewport()->width() - 1);
        // QRect::right() is the last pixel inside, hence the + 1. In a viewport 300 wide the
        // button covers pixels 279 to 298, leaving one free at the edge.
        m_pButton->setGeometry(rect.right() + 1 - 21, rect.top() + 1, 20, rect.height() - 3);
        m_pButton->show();
        m_pButton->raise();
    }
    viewport()->update();
}

void CMyListCtrl::pickColor() {
    // The dialog runs its own event loop, so the row is copied first and the colour goes to the
    // row chosen when the button was clicked.
    const int row = m_nChosenRow;
    if (row >= 0 && row < static_cast<int>(m_aColors.size())) {
        const QColor picked = QColorDialog::getColor(toQColor(m_aColors[size_t(row)]), this);
        if (picked.isValid())
            m_S_SetRowColor(row, fromQColor(picked));
    }
    if (m_pButton)
        m_pButton->hide();
}

void CMyListCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Must come before the release, where itemClicked sets the row again; a press on empty
        // space therefore leaves no row chosen. Presses on the button go to the button itself, so
        // pickColor still finds its row.
        m_nChosenRow = -1;
        if (m_pButton)
            m_pButton->hide();
    }
    QTreeWidget::mousePressEvent(event);
}

} // namespace MyLib

#include "moc_CMyListCtrl.cpp"
