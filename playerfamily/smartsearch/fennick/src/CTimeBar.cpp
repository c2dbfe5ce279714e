/*
 * Draws a time range as a horizontal bar and turns mouse drags on it into time spans. setRange
 * comes first, since the division and selection setters do nothing while the range is empty. Times
 * become pixel extents through positionOf, painting works from those pixels alone, and timeAt
 * converts back for the tip and for onSelected. Mouse moves just store positions; two 40 ms timers
 * refresh the tip and repaint during a drag.
 */
#include "CTimeBar.h"

#include "SearchSupport.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace MyLib {

namespace {
using dud::fennick::kBitmapType;
constexpr int kBarBitmap = 16007;
constexpr int kDivisionBitmap = 16008;
} // namespace

CToolTip::CToolTip(QWidget* owner) : QLabel(owner, Qt::ToolTip) {
    setObjectName(QStringLiteral("TimeBarTip"));
    setStyleSheet(QStringLiteral("QLabel { background: white; color: black; border: 1px solid black; }"));
}

// The zone is kept as a pointer, so it must outlive the bar; the tip is a child and is deleted
// with it.
CTimeBar::CTimeBar(const TIME_ZONE_INFORMATION* zone, QWidget* parent)
    : QWidget(parent), m_pZone(zone), m_pTip(new CToolTip(this)) {
    setObjectName(QStringLiteral("TimeBar"));
    // Without tracking, moves arrive only while a button is held and the tip's time would stand
    // still.
    setMouseTracking(true);
    setMinimumHeight(10);
    m_picBar.Load(kBarBitmap, kBitmapType);
    m_picDivision.Load(kDivisionBitmap, kBitmapType);
    m_tmrTip.setInterval(40);
    connect(&m_tmrTip, &QTimer::timeout, this, &CTimeBar::showTip);
    m_tmrDrag.setInterval(40);
    connect(&m_tmrDrag, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void CTimeBar::setRange(uint64_t a, uint64_t b) {
    m_nRangeStart = std::min(a, b);
    m_nRangeEnd = std::max(a, b);
    m_nDivStart = m_nDivEnd = 0;
    m_nDivLeft = m_nDivRight = 0;
}

// Scales by width and truncates: in a range of 0 to 1000 on 200 pixels, time 505 gives 101. The
// range end maps to width(), one past the last pixel.
int CTimeBar::positionOf(uint64_t t) const {
    const uint64_t span = m_nRangeEnd - m_nRangeStart;
    if (span == 0)
        return 0;
    return int(uint64_t(int64_t(t - m_nRangeStart) * int64_t(width())) / span);
}

uint64_t CTimeBar::timeAt(int x) const {
    // A bar with no width yet must not divide by zero.
    const int w = std::max(width(), 1);
    return m_nRangeStart + uint64_t(x) * (m_nRangeEnd - m_nRangeStart) / uint64_t(w);
}

void CTimeBar::setDivision(uint64_t a, uint64_t b) {
    if (m_nRangeEnd == m_nRangeStart)
        return;
    m_nDivStart = std::min(a, b);
    m_nDivEnd = std::max(a, b);
    m_nDivLeft = positionOf(m_nDivStart);
    m_nDivRight = positionOf(m_nDivEnd);
    // A division shorter than a pixel would count as empty in paintEvent. With 1000 ms on 200
    // pixels, 500 to 503 gives 100 and 100, so right becomes 101.
    if (m_nDivRight == m_nDivLeft)
        ++m_nDivRight;
}

void CTimeBar::setSelection(uint64_t a, uint64_t b) {
    if (m_nRangeEnd == m_nRangeStart)
        return;
    m_nSelLeft = positionOf(std::min(a, b));
    m_nSelRight = positionOf(std::max(a, b));
    update();
}

void CTimeBar::clearSelection() {
    m_nSelLeft = m_nSelRight = 0;
    update();
}

void CTimeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    m_picBar.Show(&painter, rect());
    if (m_nDivRight > m_nDivLeft)
        m_picDivision.Show(&painter, QRect(m_nDivLeft, 0, m_nDivRight - m_nDivLeft, height()));
    if (m_nSelRight > m_nSelLeft) {
        const QRect sel(m_nSelLeft, 0, m_nSelRight - m_nSelLeft, height());
        QColor fill = m_clrSelect;
        fill.setAlpha(50);
        painter.fillRect(sel, fill);
        painter.setPen(m_clrSelect);
        // The pen draws one pixel past a rectangle's right and bottom, so the outline is shrunk to
        // stay inside the fill.
        painter.drawRect(sel.adjusted(0, 0, -1, -1));
    }
}

void CTimeBar::enterEvent(QEnterEvent*) {
    m_pTip->show();
    m_tmrTip.start();
}

void CTimeBar::leaveEvent(QEvent*) {
    m_tmrTip.stop();
    m_pTip->hide();
}

void CTimeBar::showTip() {
    const QString text = dud::fennick::timeText(timeAt(m_nHoverX), m_pZone);
    m_pTip->move(m_ptPointer + QPoint(10, 18));
    m_pTip->raise();
    // Resizing is needed only when the text has changed, while the move above follows the pointer
    // on each tick.
    if (text != m_pTip->text()) {
        m_pTip->setText(text);
        m_pTip->resize(m_pTip->fontMetrics().horizontalAdvance(text) + 2 + 2, m_pTip->fontMetrics().height() + 2);
    }
}

void CTimeBar::mouseMoveEvent(QMouseEvent* event) {
    m_ptPointer = event->globalPosition().toPoint();
    m_nHoverX = std::clamp(int(event->position().x()), 0, width());
    if (m_nAnchor >= 0) {
        m_nSelLeft = std::min(m_nAnchor, m_nHoverX);
        m_nSelRight = std::max(m_nAnchor, m_nHoverX);
    }
}

void CTimeBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // An anchor of zero or more marks a running drag; -1 means none.
    m_nAnchor = std::clamp(int(event->position().x()), 0, width());
    m_nSelLeft = m_nSelRight = 0;
    update();
    m_tmrDrag.start();
}

void CTimeBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_tmrDrag.stop();
    if (m_nAnchor >= 0) {
        // The pointer may be released outside the bar, so its position is clamped to the ends.
        const int x = std::clamp(int(event->position().x()), 0, width());
        m_nSelLeft = std::min(m_nAnchor, x);
        m_nSelRight = std::max(m_nAnchor, x);
        update();
        m_nAnchor = -1;
    }
    // A plain click leaves both edges equal, so the callback gets the same time twice.
    if (onSelected)
        onSelected(timeAt(m_nSelLeft), timeAt(m_nSelRight));
}

} // namespace MyLib
