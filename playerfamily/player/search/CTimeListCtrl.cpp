/*
 * Shows a day as rows with a time bar each and lets a drag on one bar select a range for the whole
 * list. The hour labels give the day length and, together with the scale, the width of the time
 * column; from these each bar derives the pixel rectangles of its states. Selection and anchor
 * live in the list: the bar under the mouse writes them, and the bars read them when painting. The
 * list also keeps its bars in a vector, which is rebuilt after rows are removed so that the row
 * numbers stay right.
 */
#include "CTimeListCtrl.h"

#include <platform/Tick.h>

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <atomic>

namespace MyLib {

namespace {

uint64_t systemTick() { return static_cast<uint64_t>(dud::platform::monotonicMs()); }
// The clock behind the drag limit; setting a null function puts systemTick back.
std::atomic<CTimeListCtrl::TickFn> g_listTick {&systemTick};

constexpr QRgb kSelection = qRgb(150, 200, 255);
constexpr QRgb kGrid = qRgb(200, 200, 200);

// Red sits in the lowest byte, the reverse of QRgb: 0x000000FF is pure red.
QColor fromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

} // namespace

// The header of the list: the time axis over column 1 with quarter-hour ticks and hour labels.
class TimeHeader : public QHeaderView {
public:
    explicit TimeHeader(CTimeListCtrl* list) : QHeaderView(Qt::Horizontal, list), m_list(list) {
        // With fixed, unclickable sections the user cannot drag the column width, which applyWidth
        // must control.
        setSectionsClickable(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setMinimumHeight(24);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override {
        if (section != 1) {
            QHeaderView::paintSection(painter, rect, section);
            return;
        }
        painter->save();
        painter->fillRect(rect, palette().color(QPalette::Button));
        painter->setPen(palette().color(QPalette::ButtonText));
        const int hours = static_cast<int>(m_list->m_aHours.size());
        const int cells = hours * 4;
        // applyWidth makes the column hours * 4 * scale wide, so the step equals the scale: 576
        // pixels over 96 quarter hours gives 6.
        const int step = cells > 0 ? rect.width() / cells : 0;
        for (int i = 0; i < cells; ++i) {
            const int x = rect.left() + i * step;
            const bool full = i % 4 == 0;
            const int length = full ? rect.height() / 2 : rect.height() / 4;
            painter->drawLine(x, rect.top(), x, rect.top() + length);
            // The label is taken from m_aHours and not from the index, so a day of 23 or 25 hours
            // can skip or repeat an hour.
            if (full)
                painter->drawText(QRect(x + 2, rect.top() + length / 4, 40, rect.height()), Qt::AlignLeft | Qt::AlignTop,
                                  QString::number(m_list->m_aHours[size_t(i / 4)]).left(4));
        }
        painter->restore();
    }

private:
    CTimeListCtrl* m_list;
};

// ---- the bar

CTimeStateBar::CTimeStateBar(CTimeListCtrl* list, QWidget* parent) : QWidget(parent), m_pList(list) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setCursor(Qt::ArrowCursor);
    // Moves therefore arrive without a pressed button too; mouseMoveEvent ignores them while there
    // is no anchor.
    setMouseTracking(true);
    setObjectName("65535");
}

// Scales start and end from the day length to the bar's width and stores the rectangle in the
// state. On a 576-pixel bar and a 24-hour day, 3600000 to 5400000 ms covers pixels 24 to 35.
void CTimeStateBar::placeState(TIME_STATE& state, int list) const {
    const QRect client = rect();
    const uint64_t width = static_cast<uint64_t>(std::max(0, client.width()));
    const uint64_t day = m_pList->m_nDayLength;
    int top = client.top();
    int bottom = client.bottom() + 1;
    // Recorded stretches get a band 5 pixels high in the middle; events fill the height except for
    // 3 pixels above and below.
    if (list == 0) {
        top = client.top() + (client.height() - 5) / 2;
        bottom = top + 5;
    } else {
        top += 3;
        bottom -= 3;
    }
    if (day == 0 || state.start > day) {
        // A right edge of -1 against a left edge of 0 makes the width 0, which paintEvent skips.
        state.rect = QRect(QPoint(0, top), QPoint(-1, bottom - 1));
        return;
    }
    const uint64_t end = std::min(state.end, day);
    const int left = client.left() + static_cast<int>(state.start * width / day);
    int right = client.left() + static_cast<int>(end * width / day);
    // Rounded up so that a short state stays visible: 0 to 1000 ms would otherwise be 0 pixels
    // wide and now gets one.
    if (end * width % day != 0)
        ++right;
    // A QRect built from two points includes both, hence the minus one.
    state.rect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The lists are std::list, so the returned pointer stays valid when more states are added.
CTimeStateBar::TIME_STATE* CTimeStateBar::m_F_p_AddState(int list, TIME_STATE state) {
    placeState(state, list & 1);
    m_lists[list & 1].push_back(state);
    update();
    return &m_lists[list & 1].back();
}

// The rectangles are stored, not computed while painting, so this has to run whenever the bar's
// size or the day length changes.
void CTimeStateBar::m_S_RecalcStates() {
    for (int list = 0; list < 2; ++list)
        for (TIME_STATE& state : m_lists[list])
            placeState(state, list);
    update();
}

void CTimeStateBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_S_RecalcStates();
}

void CTimeStateBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = rect();
    const uint64_t width = static_cast<uint64_t>(client.width());
    const uint64_t day = m_pList->m_nDayLength;
    if (day > 0) {
        // Same rounding as in placeState. An empty selection has start and end at 0, so right
        // equals left and nothing is filled.
        const int left = client.left() + static_cast<int>(m_pList->m_nSelStart * width / day);
        int right = client.left() + static_cast<int>(m_pList->m_nSelEnd * width / day);
        if (m_pList->m_nSelEnd * width % day != 0)
            ++right;
        if (right > left)
            painter.fillRect(QRect(left, client.top(), right - left, client.height()), QColor(kSelection));
    }
    const int cells = static_cast<int>(m_pList->m_aHours.size()) * 4;
    if (cells > 0) {
        const int step = client.width() / cells;
        painter.setPen(QColor(kGrid));
        for (int i = 0; i < cells && step > 0; ++i)
            painter.drawRect(client.left() + i * step, client.top(), step, client.height() - 1);
    }
    // Events are painted first, so the narrow recorded band stays visible on top of them.
    for (int list : {1, 0})
        for (const TIME_STATE& state : m_lists[list])
            if (state.rect.width() > 0)
                painter.fillRect(state.rect, fromColorRef(state.colour));
}

// Dividing and multiplying by 60000 cuts to the start of a minute. On a 576-pixel bar over 24
// hours, x = 1 is 150000 ms and returns 120000. A width of 0 counts as 1 to keep the division
// valid, and a negative x counts as 0.
uint64_t CTimeStateBar::minuteAt(int x) const {
    const uint64_t width = static_cast<uint64_t>(std::max(1, rect().width()));
    const uint64_t day = m_pList->m_nDayLength;
    return day * static_cast<uint64_t>(std::max(0, x)) / width / 60000 * 60000;
}

void CTimeStateBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Keeps the moves and the release coming to this bar when the pointer leaves it, until
    // mouseReleaseEvent lets go.
    grabMouse();
    m_pList->m_nAnchor = minuteAt(event->position().toPoint().x());
    // The old range goes at the press; a new one appears only once a move is accepted.
    m_pList->m_nSelStart = m_pList->m_nSelEnd = 0;
    m_pList->barSelectionChanged();
}

void CTimeStateBar::mouseMoveEvent(QMouseEvent* event) {
    m_bTracking = true;
    const int x = std::clamp(event->position().toPoint().x(), rect().left(), rect().right() + 1);
    const uint64_t day = m_pList->m_nDayLength;
    uint64_t t = minuteAt(x);
    // The clamp above admits the position just past the last pixel, which maps to the end of the
    // day. It is pulled back to the last minute, 86340000 in a 24-hour day.
    if (t >= day && day >= 60000)
        t = day - 60000;
    const uint64_t anchor = m_pList->m_nAnchor;
    if (anchor == CTimeListCtrl::kNoAnchor)
        return;
    const uint64_t now = CTimeListCtrl::tickNow();
    // Moves within 100 ms of the last accepted one are dropped, because an accepted move repaints
    // all visible bars.
    if (now - m_nLastUpdate <= 100)
        return;
    m_nLastUpdate = now;
    // The minutes at both ends belong to the range. With the anchor at 600000, a move to 300000
    // selects 300000 to 659999, and a move inside the pressed minute selects just that minute.
    if (t <= anchor) {
        m_pList->m_nSelStart = t;
        m_pList->m_nSelEnd = anchor + 59999;
    } else {
        m_pList->m_nSelStart = anchor;
        m_pList->m_nSelEnd = t + 59999;
    }
    m_pList->barSelectionChanged();
}

void CTimeStateBar::mouseReleaseEvent(QMouseEvent*) {
    // Ends the drag but leaves the selection standing.
    m_pList->m_nAnchor = CTimeListCtrl::kNoAnchor;
    releaseMouse();
}

void CTimeStateBar::leaveEvent(QEvent* event) {
    m_bTracking = false;
    QWidget::leaveEvent(event);
}

// ---- the list

void CTimeListCtrl::m_S_SetTickSource(TickFn fn) { g_listTick.store(fn ? fn : &systemTick); }
uint64_t CTimeListCtrl::tickNow() { return g_listTick.load()(); }

CTimeListCtrl::CTimeListCtrl(QWidget* parent) : QTreeWidget(parent) {
    for (unsigned h = 0; h < 24; ++h)
        m_aHours.push_back(h);
    setHeader(new TimeHeader(this));
    setColumnCount(2);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    header()->setStretchLastSection(false);
    header()->resizeSection(0, 90);
    m_pPlus = new QPushButton("+", header());
    m_pPlus->setObjectName("2000");
    m_pMinus = new QPushButton("-", header());
    m_pMinus->setObjectName("2001");
    const int w = header()->sectionSize(0);
    m_pPlus->setGeometry(0, 0, w / 2, 18);
    m_pMinus->setGeometry(w / 2, 0, w - w / 2, 18);
    connect(m_pPlus, &QPushButton::clicked, this, [this] { m_S_Zoom(true); });
    connect(m_pMinus, &QPushButton::clicked, this, [this] { m_S_Zoom(false); });
    connect(this, &QTreeWidget::itemChanged, this, &CTimeListCtrl::onItemChanged);
    // Rows below a removed one move up, so their bars need new row numbers.
    connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] { renumber(); });
    applyWidth();
}

// Cuts the rowsRemoved connection first, so that no removal during the base class's destruction
// can reach renumber when the members are gone.
CTimeListCtrl::~CTimeListCtrl() { disconnect(model(), nullptr, this, nullptr); }

void CTimeListCtrl::applyWidth() {
    // Each quarter hour is m_nScale pixels wide: 24 hours at scale 6 make 576 pixels.
    header()->resizeSection(1, static_cast<int>(m_aHours.size()) * 4 * m_nScale);
    header()->viewport()->update();
    placeBars();
}

void CTimeListCtrl::placeBars() {
    for (int row = 0; row < topLevelItemCount(); ++row)
        if (CTimeStateBar* bar = m_F_p_Bar(row))
            bar->setGeometry(visualRect(model()->index(row, 1)));
}

void CTimeListCtrl::m_S_SetHours(const std::vector<unsigned>* labels) {
    if (labels)
        m_aHours = *labels;
    // Follows the number of labels: 23 hours give 82800000 ms.
    m_nDayLength = static_cast<uint64_t>(m_aHours.size()) * 3600000ull;
    applyWidth();
}

int CTimeListCtrl::m_F_n_AddRow(const QString& text, uint32_t data) {
    auto* item = new QTreeWidgetItem(QStringList {text, QString()});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setData(0, Qt::UserRole, data);
    // While this is set, onItemChanged stays silent, so a new row does not report a check change.
    m_bInCheck = true;
    item->setCheckState(0, Qt::Unchecked);
    addTopLevelItem(item);
    m_bInCheck = false;
    auto* bar = new CTimeStateBar(this, viewport());
    // The item has to be in the tree by now; the view takes ownership of the bar.
    setItemWidget(item, 1, bar);
    // Appended at the end: the other bars keep their rows.
    bar->m_nRow = topLevelItemCount() - 1;
    m_aBars.push_back(bar);
    // Gives the bar its real width at once, so states added before the next layout pass are scaled
    // correctly.
    bar->setGeometry(0, 0, header()->sectionSize(1), bar->height());
    return indexOfTopLevelItem(item);
}

CTimeStateBar* CTimeListCtrl::m_F_p_Bar(int row) const {
    if (row < 0 || row >= topLevelItemCount())
        return nullptr;
    // The cast relies on m_F_n_AddRow being what fills column 1. Null comes back for a row whose
    // bar has been deleted.
    return static_cast<CTimeStateBar*>(itemWidget(topLevelItem(row), 1));
}

void CTimeListCtrl::renumber() {
    m_aBars.clear();
    for (int row = 0; row < topLevelItemCount(); ++row)
        if (CTimeStateBar* bar = m_F_p_Bar(row)) {
            bar->m_nRow = row;
            m_aBars.push_back(bar);
        }
}

// Removes the bars but keeps the rows. The view deletes the widgets, so the vector must drop its
// pointers too.
void CTimeListCtrl::m_S_DeleteAllBars() {
    for (int row = topLevelItemCount() - 1; row >= 0; --row)
        removeItemWidget(topLevelItem(row), 1);
    m_aBars.clear();
}

void CTimeListCtrl::m_S_SetToolTips() {
    for (CTimeStateBar* bar : m_aBars)
        if (QTreeWidgetItem* item = topLevelItem(bar->m_nRow))
            bar->setToolTip(item->text(0));
}

void CTimeListCtrl::m_S_InvalidateBars() {
    for (CTimeStateBar* bar : m_aBars)
        if (bar->isVisible())
            bar->update();
}

void CTimeListCtrl::barSelectionChanged() {
    m_S_InvalidateBars();
    emit selectionChanged(-1, 0);
}

// The scale moves in steps of 6 and stays between 6 and 96; at 96 a 24-hour day is 9216 pixels
// wide.
void CTimeListCtrl::m_S_Zoom(bool in) {
    if (in) {
        if (m_nScale > 90)
            return;
        m_nScale += 6;
    } else {
        if (m_nScale < 7)
            return;
        m_nScale -= 6;
    }
    applyWidth();
    // Comes after applyWidth, because the rectangles are computed from the bars' new size.
    for (CTimeStateBar* bar : m_aBars)
        bar->m_S_RecalcStates();
    viewport()->update();
}

// A check change on a selected row is copied to the whole selection; on an unselected row it
// clears the selection instead. The flag stops the copied changes from coming back in here.
void CTimeListCtrl::onItemChanged(QTreeWidgetItem* item, int column) {
    if (m_bInCheck || column != 0)
        return;
    m_bInCheck = true;
    const Qt::CheckState state = item->checkState(0);
    if (item->isSelected()) {
        for (QTreeWidgetItem* other : selectedItems())
            other->setCheckState(0, state);
    } else {
        clearSelection();
    }
    m_bInCheck = false;
    // Sent once for the whole group with the data of the row that changed first, so a receiver
    // that needs the others must read their check states.
    emit stateChanged(1, item->data(0, Qt::UserRole).toLongLong());
}

void CTimeListCtrl::mousePressEvent(QMouseEvent* event) {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // Stored before the base handler runs, so slots called from there already see the new row; -1
    // means the click hit no row.
    m_nLastClickedRow = item ? indexOfTopLevelItem(item) : -1;
    QTreeWidget::mousePressEvent(event);
    // Sent after the base handler, when the view's own selection is up to date.
    if (item)
        emit selectionChanged(0, m_nLastClickedRow);
}

} // namespace MyLib

#include "moc_CTimeListCtrl.cpp"
