/*
 * Shows a flat table on top of QTreeWidget, whose rows keep their own cell records with text,
 * check state and a value. InsertItem copies the starting check states from the header's column
 * records, so columns have to be inserted before rows. drawRow paints the row and its boxes
 * itself, and mousePressEvent tests the same box rectangles for clicks. The header's signals lead
 * to sorting and to setting a whole column of boxes.
 */
#include <controls/CListCtrlEx.h>

#include <controls/CHeaderCtrlEx.h>

#include "CheckBoxColumn.h"
#include "ListTextCompare.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

namespace {

using dud::controls::kCheckBoxLeft;
using dud::controls::kCheckBoxSize;

constexpr QRgb kStripe = qRgb(240, 254, 229);
constexpr QRgb kFocus = qRgb(191, 225, 128);
constexpr QRgb kBoxFrame = qRgb(87, 146, 211);
constexpr int kTextOffset = 5;
constexpr int kTextOffsetWithBox = 18;
constexpr int kBoxMargin = 2;
constexpr int kTickSize = 11;

// Sorting reads the text kept here, while drawRow reads the text of the Qt item, so a change has
// to reach both.
struct stDef_ListCell {
    QString strText;
    int nCheck = -1;   // -1 no check box, 0 unchecked, 1 checked
    // The value of a row is kept in its first cell; the field in other cells is not read.
    uint64_t nData = 0;
};

// A row inserted by CListCtrlEx: one cell record per column the header had at insertion.
class CellRow : public QTreeWidgetItem {
public:
    // The type number lets cellRow recognise these rows before it casts.
    static constexpr int vs_nType = QTreeWidgetItem::UserType + 101;
    CellRow() : QTreeWidgetItem(vs_nType) {}
    std::vector<stDef_ListCell> cells;
};

CellRow* cellRow(QTreeWidgetItem* item)
{
    return item && item->type() == CellRow::vs_nType ? static_cast<CellRow*>(item) : nullptr;
}

const CellRow* cellRow(const QTreeWidgetItem* item)
{
    return item && item->type() == CellRow::vs_nType ? static_cast<const CellRow*>(item) : nullptr;
}

stDef_ListCell* cellAt(QTreeWidgetItem* item, int column)
{
    // A row has as many cells as there were columns when it was inserted. For a column added later
    // it has none, and the result is null, as it is for a missing row.
    CellRow* row = cellRow(item);
    if (!row || column < 0 || column >= int(row->cells.size()))
        return nullptr;
    return &row->cells[size_t(column)];
}

// The black anti-aliased tick on white that a checked cell shows.
const QImage& tickImage()
{
    // Drawn once, at the first call, and shared by the checked cells from then on.
    static const QImage tick = [] {
        QImage image(kTickSize, kTickSize, QImage::Format_RGB888);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF points[] = {{2.0, 5.5}, {4.5, 8.0}, {9.0, 2.5}};
        painter.drawPolyline(points, 3);
        return image;
    }();
    return tick;
}

// The box a cell's check box occupies: drawn there and hit there.
QRect checkBoxRect(const QRect& cell)
{
    // The width is fixed and the height follows the row: a cell 20 high gives a box 16 high.
    return QRect(cell.left() + kCheckBoxLeft, cell.top() + kBoxMargin, kCheckBoxSize, cell.height() - 2 * kBoxMargin);
}

} // namespace

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTreeWidget(parent), m_pHeader(new CHeaderCtrlEx(this))
{
    setHeader(m_pHeader);
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    // Qt's own sorting stays off, because a header click is handled by OnColumnClick, which sorts
    // by the cell records.
    setSortingEnabled(false);
    setItemsExpandable(false);
    setColumnCount(0);
    connect(m_pHeader, &QHeaderView::sectionClicked, this, &CListCtrlEx::OnColumnClick);
    connect(m_pHeader, &CHeaderCtrlEx::m_S_ChangeAllCheckBoxStatus, this, &CListCtrlEx::OnChangeAllCheckBoxStatus);
}

CListCtrlEx::~CListCtrlEx() = default;

uint32_t CListCtrlEx::SetExtendedStyle(uint32_t style)
{
    // The flag can switch the boxes on but a later style without it does not switch them off.
    // InsertColumn reads it for column 0, so set the style before inserting that column.
    if (style & vs_nCheckBoxes)
        m_bCheckBoxes = true;
    const uint32_t previous = m_nExtendedStyle;
    m_nExtendedStyle = style;
    return previous;
}

int CListCtrlEx::InsertColumn(int column, const QString& title, int format, int width, int subItem)
{
    return InsertColumn(column, title, format, width, subItem, false);
}

int CListCtrlEx::InsertColumn(int column, const QString& title, int format, int width, int /*subItem*/, bool checkBox)
{
    if (column < 0)
        return -1;
    // The whole "or" expression is the condition: 0 gives an unchecked box, -1 none. The record
    // keeps the number asked for while the section index is limited to the column count, so the
    // two agree when columns are added in order without gaps.
    m_pHeader->m_S_AddColumn(column, (column == 0 && m_bCheckBoxes) || checkBox ? 0 : -1, title);
    const int count = columnCount();
    const int index = std::min(column, count);
    if (index == count)
        setColumnCount(count + 1);
    else
        model()->insertColumn(index);
    QTreeWidgetItem* head = headerItem();
    head->setText(index, title);
    // Cells are always drawn left-aligned; the format only reaches the accessible header text.
    const Qt::Alignment align = format == 1 ? Qt::AlignRight : format == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    head->setTextAlignment(index, align | Qt::AlignVCenter);
    // A negative width keeps the header's default.
    if (width >= 0)
        m_pHeader->resizeSection(index, width);
    return index;
}

int CListCtrlEx::InsertItem(int row, const QString& text)
{
    if (row < 0)
        return -1;
    // A row number past the end appends: 99 in a list of three rows gives index 3.
    const int index = std::min(row, topLevelItemCount());
    auto* item = new CellRow;
    const int columns = m_F_n_GetColumnCount();
    // Each cell starts with the state of its header, so a row inserted under a checked header box
    // starts checked, and -1 gives a cell without a box.
    item->cells.resize(size_t(columns));
    for (int i = 0; i < columns; ++i)
        item->cells[size_t(i)].nCheck = m_F_n_GetHeadCheckStatus(i);
    if (columns > 0)
        item->cells[0].strText = text;
    item->setText(0, text);
    // The tree owns the item from here on.
    insertTopLevelItem(index, item);
    return index;
}

bool CListCtrlEx::SetItemText(int row, int column, const QString& text)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item || column < 0 || column >= columnCount())
        return false;
    item->setText(column, text);
    // A row older than the column has no cell for it; then the Qt item alone takes the text, and
    // the call still succeeds.
    if (stDef_ListCell* cell = cellAt(item, column))
        cell->strText = text;
    return true;
}

bool CListCtrlEx::SetItemText(int row, int column, bool check, const QString& text)
{
    if (!SetItemText(row, column, text))
        return false;
    // For a cell without a box the check argument is ignored, and the result is still true because
    // the text was set.
    if (stDef_ListCell* cell = cellAt(topLevelItem(row), column); cell && cell->nCheck != -1)
        cell->nCheck = check ? 1 : 0;
    return true;
}

bool CListCtrlEx::SetItemData(int row, uint64_t value)
{
    // Fails for a row inserted before there was a column, as it has no first cell to hold the
    // value.
    stDef_ListCell* cell = cellAt(topLevelItem(row), 0);
    if (!cell)
        return false;
    cell->nData = value;
    return true;
}

uint64_t CListCtrlEx::GetItemData(int row) const
{
    const CellRow* item = cellRow(topLevelItem(row));
    // 0 is returned for a missing row too, so it cannot be told from a stored 0.
    return item && !item->cells.empty() ? item->cells[0].nData : 0;
}

bool CListCtrlEx::DeleteItem(int row)
{
    if (row < 0 || row >= topLevelItemCount())
        return false;
    // takeTopLevelItem hands the item back to the caller, who has to delete it.
    delete takeTopLevelItem(row);
    return true;
}

bool CListCtrlEx::DeleteAllItems()
{
    // Going from the end keeps the numbers of the remaining rows unchanged.
    for (int row = topLevelItemCount() - 1; row >= 0; --row)
        DeleteItem(row);
    return true;
}

bool CListCtrlEx::SetCheck(int row, int column, bool check)
{
    stDef_ListCell* cell = cellAt(topLevelItem(row), column);
    if (!cell || cell->nCheck == -1)
        return false;
    cell->nCheck = check ? 1 : 0;
    // The box is drawn by the list, not by the model: nothing else tells the view to repaint.
    viewport()->update();
    return true;
}

bool CListCtrlEx::GetCheck(int row, int column) const
{
    const CellRow* item = cellRow(topLevelItem(row));
    // False means unchecked, no box or no such cell alike.
    return item && column >= 0 && column < int(item->cells.size()) && item->cells[size_t(column)].nCheck == 1;
}

void CListCtrlEx::OnChangeAllCheckBoxStatus(bool checked, int column)
{
    // Cells are set without a look at -1, since the header emits its signal just for columns that
    // have a box. One repaint after the loop covers all rows.
    for (int row = 0; row < topLevelItemCount(); ++row)
        if (stDef_ListCell* cell = cellAt(topLevelItem(row), column))
            cell->nCheck = checked ? 1 : 0;
    viewport()->update();
}

void CListCtrlEx::OnColumnClick(int column)
{
    // Another column starts ascending, the same one again turns round: clicks on 2, 2 and 1 after
    // a sort by column 0 give ascending, descending, ascending.
    m_S_Sort(column, column != m_nSortCol ? true : !m_bAscending);
}

void CListCtrlEx::m_S_Sort(int column, bool ascending)
{
    m_nSortCol = column;
    m_bAscending = ascending;
    // A row without a cell in this column sorts as an empty text.
    auto text = [column](const QTreeWidgetItem* item) {
        const CellRow* row = cellRow(item);
        return row && column >= 0 && column < int(row->cells.size()) ? row->cells[size_t(column)].strText : QString();
    };
    dud::controls::internal::sortTopLevelItems(*this, [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        const int order = dud::controls::internal::compareListTexts(text(a), text(b));
        // Negating the order, rather than the "less than" result, keeps equal texts equal in both
        // directions, as a sort comparison must.
        return (ascending ? order : -order) < 0;
    });
}

int CListCtrlEx::m_F_n_GetHeadCheckStatus(int column) const
{
    const stDef_ListColumn* record = m_pHeader->m_F_p_Column(column);
    // A column without a record counts as one without a box.
    return record ? record->nCheck : -1;
}

int CListCtrlEx::m_F_n_GetColumnCount() const
{
    return m_pHeader->count();
}

void CListCtrlEx::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    const QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return;
    // Spans the full header length and follows the horizontal scroll: scrolled by 30, it starts at
    // -30, so the stripe reaches under every column.
    const QRect rowRect(-horizontalOffset(), option.rect.top(), m_pHeader->length(), option.rect.height());
    // A selection in a list without focus is painted like an ordinary row unless m_bShowSelAlways
    // is set.
    const bool highlighted = item->isSelected() && (hasFocus() || m_bShowSelAlways);
    QColor textColour = Qt::black;
    if (highlighted) {
        textColour = palette().color(QPalette::HighlightedText);
        painter->fillRect(rowRect, palette().color(QPalette::Highlight));
    } else {
        painter->fillRect(rowRect, row % 2 == 0 ? QColor(kStripe) : QColor(Qt::white));
    }
    // The current row is painted over the selection colour: the stripe colour remains as a thin
    // frame around the focus colour. The text goes back to black, since the selection may have
    // changed it.
    if (currentIndex().isValid() && currentIndex().row() == row) {
        painter->fillRect(rowRect, QColor(kStripe));
        painter->fillRect(rowRect.adjusted(1, 1, -1, -2), QColor(kFocus));
        textColour = Qt::black;
    }

    painter->save();
    painter->setPen(textColour);
    painter->setFont(font());
    for (int column = 0; column < m_F_n_GetColumnCount(); ++column) {
        QRect cell = visualRect(model()->index(row, column));
        // A hidden column has no rectangle.
        if (!cell.isValid())
            continue;
        // The header's record, not the cell, decides the indent: 18 pixels leave room for a box, 5
        // do without.
        if (const stDef_ListColumn* record = m_pHeader->m_F_p_Column(column))
            cell.setLeft(cell.left() + (record->nCheck != -1 ? kTextOffsetWithBox : kTextOffset));
        cell.setRight(cell.right() - 1);
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item->text(column));
    }
    painter->restore();
    m_S_DrawCheckBox(painter, row);
}

void CListCtrlEx::m_S_DrawCheckBox(QPainter* painter, int row) const
{
    const CellRow* item = cellRow(topLevelItem(row));
    if (!item)
        return;
    painter->save();
    // Goes by the row's own cells, so a column added after the row shows no box in it.
    for (int column = 0; column < int(item->cells.size()); ++column) {
        const int state = item->cells[size_t(column)].nCheck;
        if (state == -1)
            continue;
        const QRect box = checkBoxRect(visualRect(model()->index(row, column)));
        painter->fillRect(box, Qt::white);
        painter->setPen(QColor(kBoxFrame));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel beyond its rectangle on the right and bottom;
        // taking that off keeps the frame inside the box that clicks are tested against.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        if (state == 1)
            painter->drawImage(box.topLeft() + QPoint(1, 1), tickImage());
    }
    painter->restore();
}

void CListCtrlEx::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // This finds the row; the loop below then tests the box of each cell for the exact point.
    const QModelIndex hit = indexAt(at);
    if (event->button() == Qt::LeftButton && hit.isValid()) {
        // The hit area is the drawn box, so a click anywhere on the visible box toggles it.
        if (CellRow* item = cellRow(topLevelItem(hit.row()))) {
            for (int column = 0; column < int(item->cells.size()); ++column) {
                stDef_ListCell& cell = item->cells[size_t(column)];
                if (cell.nCheck == -1)
                    continue;
                const QRect box = checkBoxRect(visualRect(model()->index(hit.row(), column)));
                if (box.contains(at)) {
                    // Just this cell changes: the header's box keeps its state and no signal is
                    // emitted here.
                    cell.nCheck = cell.nCheck == 1 ? 0 : 1;
                    viewport()->update(box);
                }
            }
        }
    }
    // The base class still gets the press, so a click on a box also selects its row as usual.
    QTreeWidget::mousePressEvent(event);
}
