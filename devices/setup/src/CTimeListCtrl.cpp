/*
 * Lays a live bar widget over column 1 of each top-level row and keeps the bars in step with the
 * tree's model. The model's signals drive it: inserted rows get new bars, rows about to go lose
 * theirs, and a reset rebuilds the lot. The bars are then renumbered and laid out again from the
 * rows' visual rectangles; scrolling, geometry updates and header resizes repeat the layout.
 */
#include "CTimeListCtrl.h"

#include "CTimeStateBar.h"
#include "TimeBarRules.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

using namespace dud::devices::internal;

namespace {

constexpr int kBarId = 0xFFFF;
constexpr int kBarColumn = 1;

// The list's header: fixed columns that cannot be clicked, and the ruler over the bar column.
class RulerHeader : public QHeaderView {
public:
    explicit RulerHeader(CTimeListCtrl* list) : QHeaderView(Qt::Horizontal, list), list_(list) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        // The style leaves its own clip behind.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (logicalIndex != kBarColumn)
            return;
        painter->save();
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->setFont(font());
        list_->m_S_DrawRuler(*painter, rect);
        painter->restore();
    }

private:
    CTimeListCtrl* list_;
};

// Rows high enough for a 14-pixel segment with a margin above and below.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Raises the height but leaves the width alone: a hint of 60 x 16 becomes 60 x 20, and 60
        // x 24 stays.
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, CTimeListCtrl::kMinRowHeight));
    }
};

} // namespace

CTimeListCtrl::CTimeListCtrl(QWidget* parent) : QTreeWidget(parent) {
    auto* ruler = new RulerHeader(this);
    setHeader(ruler);
    setColumnCount(2);
    setHeaderLabels({QString(), QString()});
    ruler->setStretchLastSection(false);
    ruler->setSectionResizeMode(QHeaderView::Fixed);
    ruler->setSectionsClickable(false);
    ruler->setSectionsMovable(false);
    setColumnWidth(0, kDayColumnWidth);
    setColumnWidth(kBarColumn, kBarColumnWidth);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new RowDelegate(this));

    connect(model(), &QAbstractItemModel::rowsInserted, this, &CTimeListCtrl::m_S_OnRowsInserted);
    // Bars go while the rows are still there, so first and last still match the bar indexes; the
    // layout waits for rowsRemoved, when the remaining rows have their new places.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &CTimeListCtrl::m_S_OnRowsAboutToBeRemoved);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &CTimeListCtrl::m_S_PlaceBars);
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, &CTimeListCtrl::m_S_DeleteAllBars);
    connect(model(), &QAbstractItemModel::modelReset, this, &CTimeListCtrl::m_S_OnModelReset);
    connect(ruler, &QHeaderView::sectionResized, this, &CTimeListCtrl::m_S_PlaceBars);
}

CTimeListCtrl::~CTimeListCtrl() {
    // The model goes after this part of the object: it must not reach the slots above.
    disconnect(model(), nullptr, this, nullptr);
    disconnect(header(), nullptr, this, nullptr);
    // The bars are children of the viewport; deleting them here takes them out of it before the
    // base class destroys its children.
    m_S_DeleteAllBars();
}

void CTimeListCtrl::m_S_DeleteAllBars() {
    while (!m_arrBars.empty()) {
        delete m_arrBars.back();
        m_arrBars.pop_back();
    }
}

// A cell's width is rounded down as in the bar's own grid, so the two line up at equal widths.
// Hour marks take the upper half of the header, the others a quarter: at height 20 that is 10 and
// 5 pixels, with the - 1 there because drawLine includes both ends. Cell 8 carries the label 2.
void CTimeListCtrl::m_S_DrawRuler(QPainter& painter, const QRect& section) const {
    const int h = section.height();
    const int step = section.width() / kGridCells;
    const int top = section.top();
    for (int i = 0; i < kGridCells; ++i) {
        const int x = section.left() + i * step;
        if (i % 4 == 0) {
            if (h / 2 > 0)
                painter.drawLine(x, top, x, top + h / 2 - 1);
            painter.drawText(QRect(x, top + (h / 2) / 4, 4 * step + 1, h), Qt::AlignLeft | Qt::AlignTop,
                             QString::number(i / 4));
        } else if (h / 4 > 0) {
            painter.drawLine(x, top, x, top + h / 4 - 1);
        }
    }
}

// Has to run after bars are added or taken out: a bar sends m_nRow with its reports, so an old
// number would name the wrong day.
void CTimeListCtrl::m_S_UpdateBarRows() {
    for (size_t j = 0; j < m_arrBars.size(); ++j)
        m_arrBars[j]->m_nRow = int(j);
}

// Fills bounds for an existing row whether or not it is in view, and leaves it untouched when the
// row number is out of range.
bool CTimeListCtrl::m_F_b_RowInView(int row, QRect* bounds) const {
    if (row < 0 || row >= topLevelItemCount())
        return false;
    const QRect rect = visualRect(model()->index(row, kBarColumn));
    if (bounds)
        *bounds = rect;
    return rect.isValid() && rect.intersects(viewport()->rect());
}

void CTimeListCtrl::m_S_RedrawBars() {
    for (size_t j = 0; j < m_arrBars.size(); ++j) {
        if (m_F_b_RowInView(int(j)))
            m_arrBars[j]->update();
    }
}

void CTimeListCtrl::m_S_PlaceBars() {
    for (size_t j = 0; j < m_arrBars.size(); ++j) {
        QRect bounds;
        m_arrBars[j]->setGeometry(m_F_b_RowInView(int(j), &bounds) ? bounds : QRect(0, 0, 0, 0));
    }
}

void CTimeListCtrl::m_S_OnRowsInserted(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    // New bars go in at their row's index and push later ones up: with three bars, inserting rows
    // 1 to 2 leaves bar 0, adds 1 and 2, and makes the old bars 1 and 2 bars 3 and 4.
    for (int row = first; row <= last; ++row) {
        auto* bar = new CTimeStateBar;
        bar->Create(visualRect(model()->index(row, kBarColumn)), viewport(), kBarId);
        connect(bar, &CTimeStateBar::stateReported, this, &CTimeListCtrl::daySelected);
        connect(bar, &CTimeStateBar::addRequested, this, &CTimeListCtrl::addRequested);
        connect(bar, &CTimeStateBar::settingRequested, this, &CTimeListCtrl::settingRequested);
        const size_t at = std::min(size_t(row), m_arrBars.size());
        m_arrBars.insert(m_arrBars.begin() + ptrdiff_t(at), bar);
    }
    m_S_UpdateBarRows();
    m_S_PlaceBars();
}

void CTimeListCtrl::m_S_OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    // From the last row down, so that an erase does not shift the bars still to be deleted.
    for (int row = std::min(last, int(m_arrBars.size()) - 1); row >= first; --row) {
        delete m_arrBars[size_t(row)];
        m_arrBars.erase(m_arrBars.begin() + row);
    }
    m_S_UpdateBarRows();
}

void CTimeListCtrl::m_S_OnModelReset() {
    m_S_DeleteAllBars();
    if (topLevelItemCount() > 0)
        m_S_OnRowsInserted(QModelIndex(), 0, topLevelItemCount() - 1);
}

void CTimeListCtrl::mousePressEvent(QMouseEvent* event) {
    // The bars cover column 1, so this is a press on a day's name.
    if (event->button() == Qt::LeftButton) {
        // The signal goes out before the base class handles the press, so a receiver still finds
        // the previous current row. A press below the last row has no valid index and reports
        // nothing.
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            emit daySelected(0, index.row());
    }
    QTreeWidget::mousePressEvent(event);
}

void CTimeListCtrl::scrollContentsBy(int dx, int dy) {
    if (dx != 0)
        m_S_RedrawBars();
    QTreeWidget::scrollContentsBy(dx, dy);
    // Comes after the base scroll, which carries child widgets along with the viewport's contents.
    m_S_PlaceBars();
}

void CTimeListCtrl::updateGeometries() {
    QTreeWidget::updateGeometries();
    m_S_PlaceBars();
}
