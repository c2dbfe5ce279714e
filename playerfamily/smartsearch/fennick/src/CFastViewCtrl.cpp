/*
 * Cuts a time span into slices and shows their pictures as pages of a square grid, with two marks
 * and a list of earlier divisions to go back to. divide() fills two parallel arrays, slice times
 * and picture slots, and a cell holds only a slot number into them, so turning a page just
 * renumbers the cells and repaints. Cells pass clicks and hover to the controller, which updates
 * its state and tells the dialog through optional callbacks. Pictures arrive afterwards, by slice
 * index, through storePicture().
 */
#include "CFastViewCtrl.h"

#include "SearchSupport.h"

#include <oskavel/MyFunc.h>
#include <platform/Tick.h>

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace MyLib {

using dud::fennick::timeText;

namespace {

constexpr int kMarkBitmap = 16006;
const QColor kMarkKey(254, 255, 255);
using dud::fennick::kBitmapType;

// The picture of `slot` over the whole client area, or black; then its time in green.
void paintSlot(QWidget* window, CRender& render, const dud::fennick::SearchPicture* slot,
               const TIME_ZONE_INFORMATION* zone) {
    if (slot && slot->hasPicture()) {
        const BITMAPINFOHEADER& h = slot->header.bmi;
        render.m_F_s_DrawPicture(window, 0, slot->pixels.data(), &h, RECT {0, 0, h.biWidth, h.biHeight}, false,
                                 false, RECT {}, true);
    } else {
        // This temporary painter ends with the statement; a widget takes one active painter at a
        // time, and the text below opens its own.
        QPainter(window).fillRect(window->rect(), Qt::black);
    }
    if (!slot)
        return;
    QPainter painter(window);
    painter.setPen(QColor(0, 255, 0));
    const QFontMetrics metrics(painter.font());
    // drawText() takes the baseline, so the ascent is added to put the top of the text 5 pixels
    // down.
    painter.drawText(QPoint(5, 5 + metrics.ascent()), timeText(slot->time, zone));
}

} // namespace

// ---- CFastView

CFastView::CFastView(CFastViewCtrl* owner, int id, QWidget* parent) : QWidget(parent), m_pOwner(owner) {
    setObjectName(QStringLiteral("FastView%1").arg(id));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events come only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    m_picMark.Load(kMarkBitmap, kBitmapType);
    // A child added to a host that is already visible stays hidden until it is shown itself.
    show();
}

// Stores the number only; showPage() repaints the cells after it has set them all.
void CFastView::setSlot(int slot) {
    m_nSlot = slot;
}

void CFastView::paintEvent(QPaintEvent*) {
    const bool has = m_nSlot >= 0 && m_nSlot < m_pOwner->sliceCount();
    const dud::fennick::SearchPicture* slot = has ? &m_pOwner->slotAt(m_nSlot) : nullptr;
    paintSlot(this, m_objRender, slot, m_pOwner->timeZone());
    if (!slot)
        return;
    const uint64_t seconds = slot->time / 1000;
    // Marks match by whole seconds: a mark at 61500 ms and a slice at 61200 ms both give 61, so
    // the slice is marked. A cleared mark, 0, matches only a time within the first second.
    if (seconds == m_pOwner->m_nMark1 / 1000 || seconds == m_pOwner->m_nMark2 / 1000) {
        QPainter painter(this);
        QRect mark(0, 0, m_picMark.m_Width, m_picMark.m_Height);
        mark.moveCenter(rect().center());
        m_picMark.Show(&painter, mark, kMarkKey);
    }
}

void CFastView::mouseMoveEvent(QMouseEvent*) {
    if (!m_bTracking) {
        m_bTracking = true;
        setCursor(Qt::ArrowCursor);
    }
    if (m_nSlot >= 0 && m_nSlot < m_pOwner->sliceCount())
        m_pOwner->setHover(m_nSlot);
}

void CFastView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (m_nSlot >= 0 && m_nSlot < m_pOwner->sliceCount())
        m_pOwner->clickSlot(m_nSlot);
}

// The hover index stays, so the popup keeps the last slice after the pointer has left the grid.
void CFastView::leaveEvent(QEvent*) {
    m_bTracking = false;
}

// ---- CPopupView

CPopupView::CPopupView(CFastViewCtrl* owner, QWidget* dialog)
    : QWidget(dialog, Qt::Tool | Qt::CustomizeWindowHint), m_pOwner(owner) {
    setObjectName(QStringLiteral("PopupView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(320, 240);
}

void CPopupView::paintEvent(QPaintEvent*) {
    const int hover = m_pOwner->hover();
    if (hover < 0 || hover >= m_pOwner->sliceCount())
        return;
    paintSlot(this, m_objRender, &m_pOwner->slotAt(hover), m_pOwner->timeZone());
}

void CPopupView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_bDragging = true;
    m_ptLast = event->globalPosition().toPoint();
    m_nLastMove = dud::platform::monotonicMs();
}

void CPopupView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_bDragging || event->buttons() != Qt::LeftButton)
        return;
    const int64_t now = dud::platform::monotonicMs();
    // Moves the window at most every 30 ms. A skipped event leaves m_ptLast alone, so its distance
    // is included in the next move, or in the last one on release.
    if (now - m_nLastMove < 30)
        return;
    const QPoint at = event->globalPosition().toPoint();
    move(pos() + at - m_ptLast);
    m_ptLast = at;
    m_nLastMove = now;
}

void CPopupView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_bDragging)
        return;
    const QPoint at = event->globalPosition().toPoint();
    move(pos() + at - m_ptLast);
    m_bDragging = false;
}

// ---- CFastViewCtrl

CFastViewCtrl::CFastViewCtrl(const TIME_ZONE_INFORMATION* zone) : m_pZone(zone) {}

CFastViewCtrl::~CFastViewCtrl() {
    destroyCells();
}

void CFastViewCtrl::destroyCells() {
    // The host may have deleted a cell already; its QPointer is then null and the delete does
    // nothing.
    for (QPointer<CFastView>& cell : m_arrCells)
        delete cell.data();
    m_arrCells.clear();
}

void CFastViewCtrl::createCells(int n, const QRect& area, QWidget* host) {
    destroyCells();
    // Set before the rectangles are allocated, because cellCount() is derived from it.
    m_nGrid = std::clamp(n, 1, 6);
    std::vector<RECT> rects(static_cast<size_t>(cellCount()));
    g_S_SplitRect(RECT {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()}, m_nGrid,
                  m_nGrid, rects.data());
    for (int j = 0; j < cellCount(); ++j) {
        auto* cell = new CFastView(this, j, host);
        const RECT& r = rects[size_t(j)];
        cell->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        m_arrCells.emplace_back(cell);
    }
    showPage(0);
}

void CFastViewCtrl::showPage(int first) {
    m_nPageStart = first;
    for (int j = 0; j < int(m_arrCells.size()); ++j) {
        // 36 slices on a 4 x 4 grid from 32 on: the first four cells show 32 to 35, the other
        // twelve get -1 and paint black.
        const int slot = first + j;
        if (m_arrCells[size_t(j)])
            m_arrCells[size_t(j)]->setSlot(slot < sliceCount() ? slot : -1);
    }
    updatePageButtons();
    repaintCells();
}

void CFastViewCtrl::repaintCells() {
    for (auto& cell : m_arrCells)
        if (cell)
            cell->update();
}

void CFastViewCtrl::nextPage() {
    if (sliceCount() >= cellCount())
        showPage(m_nPageStart + cellCount());
}

void CFastViewCtrl::lastPage() {
    if (sliceCount() >= cellCount())
        showPage(cellCount() * ((sliceCount() - 1) / cellCount()));
}

// With 36 slices and 16 cells, page start 0 allows Next and Last, 16 allows all four since 16 <
// 20, and 32 only First and Pre. If everything fits on one page, all are off.
CFastViewCtrl::PageButtons CFastViewCtrl::pageButtons() const {
    const int c = sliceCount(), p = cellCount();
    if (c <= p)
        return {};
    if (m_nPageStart == 0)
        return {false, false, true, true};
    const bool more = m_nPageStart < c - p;
    return {true, true, more, more};
}

void CFastViewCtrl::updatePageButtons() {
    if (onPageButtons)
        onPageButtons(pageButtons());
}

// Needs start <= end, as the difference is unsigned. The count is at least 4, so the division by
// count - 1 never meets zero. Old pictures, marks and hover are dropped without calling their
// callbacks.
void CFastViewCtrl::divide(uint64_t start, uint64_t end, int count) {
    count = std::clamp(count, 4, 36);
    // In 64 bits: a 32-bit millisecond count wraps once a step passes 24.8 days.
    uint64_t step = (end - start) / uint64_t(count - 1);
    m_bCoarse = step > 1000;
    // Slices are never closer than a second. A span of 8000 ms in 16 would give 533, so 1000 is
    // used and the last slices lie past the end.
    if (!m_bCoarse)
        step = 1000;
    m_nMark1 = m_nMark2 = 0;
    m_bMarksFromThumbnails = false;
    m_nHover = -1;
    m_arrSlots.assign(size_t(count), dud::fennick::SearchPicture {});
    m_arrTimes.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        m_arrTimes[size_t(i)] = int64_t(start + uint64_t(i) * step);
        m_arrSlots[size_t(i)].time = uint64_t(m_arrTimes[size_t(i)]);
    }
    // Makes up for the rounded step: 100000 ms in 16 slices gives 6666, the last slice falls at
    // 99990 and is moved to 100000.
    if (uint64_t(m_arrTimes.back()) < end) {
        m_arrTimes.back() = int64_t(end);
        m_arrSlots.back().time = end;
    }
    showPage(0);
}

void CFastViewCtrl::pushAndDivide(int channel, uint64_t start, uint64_t end, int count) {
    if (!m_listHistory.empty()) {
        const HISTORY_LOG& tail = m_listHistory.back();
        // Asking for the division already shown changes nothing, which keeps its pictures and
        // marks.
        if (tail.channel == channel && tail.start == start && tail.end == end && tail.count == count)
            return;
    }
    divide(start, end, count);
    // The same span with another count overwrites the last entry, so one step back leads to the
    // previous span and not to the previous count.
    if (!m_listHistory.empty() && m_listHistory.back().channel == channel && m_listHistory.back().start == start &&
        m_listHistory.back().end == end)
        m_listHistory.back().count = count;
    else
        m_listHistory.push_back({channel, start, end, count});
    if (onPreSearch)
        onPreSearch(preSearchEnabled());
}

void CFastViewCtrl::back(uint64_t& start, uint64_t& end) {
    start = end = 0;
    if (m_listHistory.empty())
        return;
    const HISTORY_LOG removed = m_listHistory.back();
    m_listHistory.pop_back();
    if (m_listHistory.empty()) {
        // The first division is never lost: it is put back, and the span stays (0, 0) to say that
        // nothing was restored.
        m_listHistory.push_back(removed);
    } else {
        const HISTORY_LOG& tail = m_listHistory.back();
        // Calls divide() directly: pushAndDivide() would find this very entry at the tail and
        // return without dividing.
        divide(tail.start, tail.end, tail.count);
        start = tail.start;
        end = tail.end;
    }
    if (onPreSearch)
        onPreSearch(preSearchEnabled());
}

// Only stores; the new picture shows at the next repaint of its cell.
void CFastViewCtrl::storePicture(int index, uint64_t time, const void* header, const uint8_t* pixels) {
    if (index < 0 || index >= sliceCount())
        return;
    m_arrSlots[size_t(index)].assign(time, header, pixels);
}

// The first click after divide() drops both marks and sets the first. From then on a click on a
// marked slice clears that mark, and a click elsewhere fills a free one. With A and B marked, a
// click on C does nothing until A or B is clicked away. The first mark may be the later time.
void CFastViewCtrl::clickSlot(int slot) {
    if (slot < 0 || slot >= sliceCount())
        return;
    const uint64_t t = m_arrSlots[size_t(slot)].time;
    if (!m_bMarksFromThumbnails) {
        m_bMarksFromThumbnails = true;
        m_nMark1 = t;
        m_nMark2 = 0;
    } else if (m_nMark1 == t) {
        m_nMark1 = 0;
    } else if (m_nMark2 == t) {
        m_nMark2 = 0;
    } else if (m_nMark1 == 0) {
        m_nMark1 = t;
    } else if (m_nMark2 == 0) {
        m_nMark2 = t;
    }
    repaintCells();
    if (onMarksChanged)
        onMarksChanged();
}

void CFastViewCtrl::setHover(int slot) {
    // Mouse moves within one cell repeat the same slot; only a change reaches the callback.
    if (slot == m_nHover)
        return;
    m_nHover = slot;
    if (onHoverChanged)
        onHoverChanged();
}

} // namespace MyLib
