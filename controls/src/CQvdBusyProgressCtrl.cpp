/*
 * Draws a row of blocks that either animates (busy mode) or shows how far something has come
 * (progress mode). In busy mode Start runs a timer that calls StepIt, which moves m_nCurPos and
 * asks for a repaint; in progress mode the caller moves it. m_nCurPos is a block index for the
 * block fill, a count of finer steps for the run fill and an offset from 0 in progress mode.
 * Painting composes background and blocks in m_Buffer, with the block size that Recalc derives
 * from m_rcDraw. m_F_n_Message offers these operations by message number.
 */
#include <controls/CQvdBusyProgressCtrl.h>

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace {

// Red is in the lowest byte: 0x00FF0000 gives blue.
QColor fromColorRef(uintptr_t v)
{
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

} // namespace

CQvdBusyProgressCtrl::CQvdBusyProgressCtrl(int blocks, int position, QWidget* parent)
    : QWidget(parent), m_nNumSteps(blocks), m_nCurPos(position), m_nBusyFillLimit(blocks * 5)
{
    m_colBkg = m_F_o_ButtonFace();
    m_Timer.setInterval(int(m_nSpeed));
    connect(&m_Timer, &QTimer::timeout, this, &CQvdBusyProgressCtrl::StepIt);
    Recalc();
}

CQvdBusyProgressCtrl::~CQvdBusyProgressCtrl() = default;

QColor CQvdBusyProgressCtrl::m_F_o_ButtonFace() const
{
    return palette().color(QPalette::Button);
}

bool CQvdBusyProgressCtrl::Create(const QRect& rect, QWidget* parent)
{
    setParent(parent);
    setGeometry(rect);
    // The resize event of a hidden widget waits until it is shown, so m_rcDraw is set here for
    // Recalc to use.
    m_rcDraw = QRect(QPoint(0, 0), rect.size());
    Recalc();
    show();
    return true;
}

// Does not repaint, and leaves the run limit alone: that is worked out in m_S_RestartFill, so set
// the block count before the fill or the granularity.
void CQvdBusyProgressCtrl::SetNumSteps(int blocks)
{
    m_nNumSteps = blocks;
    Recalc();
}

void CQvdBusyProgressCtrl::SetCurPos(int position)
{
    m_nCurPos = position;
    update();
}

void CQvdBusyProgressCtrl::SetInterBlockPadding(int pixels)
{
    m_nIBPadding = pixels;
    Recalc();
}

void CQvdBusyProgressCtrl::SetSpeed(unsigned ms)
{
    m_nSpeed = ms;
    m_Timer.setInterval(int(ms));
}

// Drawing uses just the width of the range and counts the position from 0: with 10 to 20, position
// 5 fills half the blocks.
void CQvdBusyProgressCtrl::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
}

void CQvdBusyProgressCtrl::GetRange(int& lower, int& upper) const
{
    lower = m_nLower;
    upper = m_nUpper;
}

// Stops the animation even if the mode is then refused as unknown; busy mode needs a new Start().
// Direction 1 makes StepIt count up in progress mode.
void CQvdBusyProgressCtrl::SetMode(unsigned mode)
{
    End();
    const auto known = [](unsigned m) { return m == vs_nModeBusy || m == vs_nModeProgress; };
    if (!known(m_nMode) || !known(mode))
        return;
    m_nMode = mode;
    if (mode == vs_nModeProgress)
        m_nDirection = 1;
}

void CQvdBusyProgressCtrl::Start()
{
    if (m_nMode != vs_nModeBusy)
        return;
    m_Timer.stop();
    m_Timer.start(int(m_nSpeed));
}

void CQvdBusyProgressCtrl::End()
{
    m_Timer.stop();
}

int CQvdBusyProgressCtrl::m_F_n_BusyLimit() const
{
    if (m_nBusyFill == vs_nFillBlock)
        return m_nNumSteps;
    if (m_nBusyFill == vs_nFillRun)
        return m_nBusyFillLimit;
    return 0;
}

// In busy mode the switch prepares position or direction for the single addition below. With a
// limit of 5, back and forth goes 3, 4, 3; forward sets -1 at 4 and lands on 0; backward sets 5 at
// 0 and lands on 4. Progress mode adds the direction without a bound.
void CQvdBusyProgressCtrl::StepIt()
{
    if (m_nMode == vs_nModeBusy) {
        const int limit = m_F_n_BusyLimit();
        switch (m_nBusyType) {
        case vs_nTypeBackForth:
            if (m_nCurPos >= limit - 1)
                m_nDirection = -1;
            // Tested second, so that at 0 the direction is forward even if the limit is 1 or 0.
            if (m_nCurPos <= 0)
                m_nDirection = 1;
            break;
        case vs_nTypeForward:
            if (m_nCurPos == limit - 1)
                m_nCurPos = -1;
            break;
        case vs_nTypeBackward:
            if (m_nCurPos == 0)
                m_nCurPos = limit;
            break;
        default: break;
        }
    }
    m_nCurPos += m_nDirection;
    update();
}

// Outside busy mode just the type is stored, so progress keeps its direction. Back and forth also
// keeps the current direction; StepIt turns it at the ends.
void CQvdBusyProgressCtrl::SetBusyType(unsigned type)
{
    m_nBusyType = type;
    if (m_nMode != vs_nModeBusy)
        return;
    if (type == vs_nTypeForward)
        m_nDirection = 1;
    else if (type == vs_nTypeBackward)
        m_nDirection = -1;
}

// With 5 blocks and a granularity of 4 the run fill takes 20 steps, four to a block. The animation
// starts over, as the old position was counted against the old limit.
void CQvdBusyProgressCtrl::m_S_RestartFill()
{
    if (m_nBusyFill == vs_nFillRun)
        m_nBusyFillLimit = m_nNumSteps * int(m_nGranularity);
    Reset();
}

void CQvdBusyProgressCtrl::SetBusyFill(unsigned fill)
{
    if (m_nMode != vs_nModeBusy)
        return;
    m_nBusyFill = fill;
    m_S_RestartFill();
}

void CQvdBusyProgressCtrl::SetGranularity(unsigned steps)
{
    m_nGranularity = steps;
    if (m_nMode == vs_nModeBusy)
        m_S_RestartFill();
}

void CQvdBusyProgressCtrl::Recalc()
{
    if (m_rcDraw.isEmpty())
        m_rcDraw = rect();
    m_fBlockHeight = m_rcDraw.height();
    // Each block is followed by its padding: 5 blocks with padding 2 in 100 pixels are (100 - 10)
    // / 5 = 18 wide. The fraction is kept here and dropped in m_F_o_BlockRect. Without blocks the
    // width is 0, which avoids dividing by zero.
    m_fBlockWidth = m_nNumSteps > 0
                        ? double(m_rcDraw.width() - m_nNumSteps * m_nIBPadding) / double(m_nNumSteps)
                        : 0.0;
}

// Backward starts one past the last position, so the first StepIt lands on the last one. Does not
// repaint.
void CQvdBusyProgressCtrl::Reset()
{
    if (m_nMode == vs_nModeBusy) {
        const bool backward = m_nBusyType == vs_nTypeBackward;
        const int end = m_nBusyFill == vs_nFillRun ? m_nNumSteps * int(m_nGranularity) : m_nNumSteps;
        m_nCurPos = backward ? end : 0;
        m_nDirection = backward ? -1 : 1;
    } else {
        m_nDirection = 1;
        m_nCurPos = 0;
    }
}

void CQvdBusyProgressCtrl::UseSysColBkg(bool use)
{
    m_bUseSysCol = use;
    if (use)
        m_colBkg = m_F_o_ButtonFace();
    update();
}

QRect CQvdBusyProgressCtrl::m_F_o_BlockRect(int i) const
{
    // Edges are rounded from the running sum, not from a rounded width, so the error does not add
    // up: with width 18.6 and padding 2, blocks start at 0, 20 and 41.
    double s = 0;
    for (int k = 0; k < i; ++k)
        s += m_nIBPadding + m_fBlockWidth;
    const int left = int(std::floor(s));
    const int right = int(std::floor(s + m_fBlockWidth));
    return QRect(QPoint(left, 0), QPoint(right - 1, int(std::floor(m_fBlockHeight)) - 1));
}

void CQvdBusyProgressCtrl::DrawBackground(QPainter& dc, const QRect& rect)
{
    dc.fillRect(rect, m_colBkg);
}

namespace {

// A filled rectangle with a one-pixel edge covering exactly the block's pixels.
void drawEdgedBlock(QPainter& dc, const QRect& r, const QColor& edge, const QColor& face)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    dc.setPen(QPen(edge, 1));
    dc.setBrush(face);
    dc.drawRect(r.adjusted(0, 0, -1, -1));
}

} // namespace

void CQvdBusyProgressCtrl::DrawBlock(QPainter& dc, const QRect& rect)
{
    drawEdgedBlock(dc, rect, m_colBlockEdge, m_colBlockFace);
}

void CQvdBusyProgressCtrl::DrawHiliteBlock(QPainter& dc, const QRect& rect)
{
    drawEdgedBlock(dc, rect, m_colBlockEdgeHi, m_colBlockFaceHi);
}

// Fills inside the edge and stops there: in a block 18 wide, a width of 9 fills 9 pixels, but 17
// fills the 16 inner ones.
void CQvdBusyProgressCtrl::DrawPartialBlock(QPainter& dc, const QRect& rect, int width)
{
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    const int right = std::min(inner.left() + width, inner.right() + 1);   // exclusive
    if (right > inner.left() && inner.height() > 0)
        dc.fillRect(QRect(inner.left(), inner.top(), right - inner.left(), inner.height()), m_colBlockFaceHi);
}

// d is the filled length in blocks. For 2.5, b is 1: blocks 0 and 1 are highlighted and block 2
// gets 0.5 of its width, 9 pixels at a width of 18. With d at or above the block count, all blocks
// are highlighted.
void CQvdBusyProgressCtrl::m_S_DrawRun(QPainter& dc, double d)
{
    const int b = int(std::floor(d)) - 1;
    for (int i = 0; i < m_nNumSteps; ++i) {
        const QRect r = m_F_o_BlockRect(i);
        if (i <= b) {
            DrawHiliteBlock(dc, r);
            continue;
        }
        DrawBlock(dc, r);
        if (i == b + 1) {
            const int w = int(std::floor((d - 1 - b) * m_fBlockWidth));
            if (w != 0)
                DrawPartialBlock(dc, r, w);
        }
    }
}

void CQvdBusyProgressCtrl::DrawBlocks(QPainter& dc, const QRect&)
{
    if (m_nNumSteps <= 0)
        return;
    // Block fill highlights the block at m_nCurPos; a position outside 0 to m_nNumSteps - 1
    // highlights none, as right after a backward Reset.
    if (m_nMode == vs_nModeBusy && m_nBusyFill == vs_nFillBlock) {
        for (int i = 0; i < m_nNumSteps; ++i) {
            if (i == m_nCurPos)
                DrawHiliteBlock(dc, m_F_o_BlockRect(i));
            else
                DrawBlock(dc, m_F_o_BlockRect(i));
        }
    } else if (m_nMode == vs_nModeBusy && m_nBusyFill == vs_nFillRun) {
        // An empty limit or range has nothing to divide by: no blocks then.
        if (m_nBusyFillLimit != 0)
            m_S_DrawRun(dc, m_nNumSteps * (double(m_nCurPos) / m_nBusyFillLimit));
    } else if (m_nMode == vs_nModeProgress) {
        if (m_nUpper != m_nLower)
            m_S_DrawRun(dc, m_nNumSteps * (double(m_nCurPos) / (m_nUpper - m_nLower)));
    }
}

void CQvdBusyProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    if (m_rcDraw.isEmpty())
        return;
    if (!isEnabled()) {
        dc.fillRect(m_rcDraw, m_F_o_ButtonFace());
        return;
    }
    if (m_Buffer.size() != m_rcDraw.size())
        m_Buffer = QImage(m_rcDraw.size(), QImage::Format_RGB32);
    {
        // mem must end before m_Buffer is drawn below, hence the inner scope. The background goes
        // first over the whole area, because the pixels of a new QImage start undefined.
        QPainter mem(&m_Buffer);
        const QRect area(QPoint(0, 0), m_rcDraw.size());
        DrawBackground(mem, area);
        DrawBlocks(mem, area);
    }
    dc.drawImage(0, 0, m_Buffer);
}

void CQvdBusyProgressCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_rcDraw = rect();
    m_Buffer = QImage();
    // Layouts size a widget after it is made, so the blocks follow every new size.
    Recalc();
}

void CQvdBusyProgressCtrl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_bUseSysCol) {
        m_colBkg = m_F_o_ButtonFace();
        update();
    }
}

// The handlers share one signature so that they fit the table in m_F_n_Message, and all return 0.
// SetNumSteps and SetInterBlockPadding do not repaint by themselves, so their handlers ask for it.
intptr_t CQvdBusyProgressCtrl::OnSetNumSteps(uintptr_t w, intptr_t) { SetNumSteps(int(w)); update(); return 0; }
intptr_t CQvdBusyProgressCtrl::OnSetCurPos(uintptr_t w, intptr_t) { SetCurPos(int(w)); return 0; }
intptr_t CQvdBusyProgressCtrl::OnSetIBPad(uintptr_t w, intptr_t) { SetInterBlockPadding(int(w)); update(); return 0; }
intptr_t CQvdBusyProgressCtrl::OnSetSpeed(uintptr_t w, intptr_t) { SetSpeed(unsigned(w)); return 0; }
intptr_t CQvdBusyProgressCtrl::OnSetRange(uintptr_t w, intptr_t l) { SetRange(int(w), int(l)); return 0; }
intptr_t CQvdBusyProgressCtrl::OnSetMode(uintptr_t w, intptr_t) { SetMode(unsigned(w)); return 0; }
intptr_t CQvdBusyProgressCtrl::OnStartBusy(uintptr_t, intptr_t) { Start(); return 0; }
intptr_t CQvdBusyProgressCtrl::OnEndBusy(uintptr_t, intptr_t) { End(); return 0; }
intptr_t CQvdBusyProgressCtrl::OnStepIt(uintptr_t, intptr_t) { StepIt(); update(); return 0; }
intptr_t CQvdBusyProgressCtrl::OnSetBusyType(uintptr_t w, intptr_t) { SetBusyType(unsigned(w)); return 0; }
intptr_t CQvdBusyProgressCtrl::OnSetBusyFill(uintptr_t w, intptr_t) { SetBusyFill(unsigned(w)); return 0; }
intptr_t CQvdBusyProgressCtrl::OnSetGranularity(uintptr_t w, intptr_t) { SetGranularity(unsigned(w)); return 0; }
intptr_t CQvdBusyProgressCtrl::OnSetColBkg(uintptr_t w, intptr_t) { SetColBkg(fromColorRef(w)); update(); return 0; }
intptr_t CQvdBusyProgressCtrl::OnSetColBFace(uintptr_t w, intptr_t) { SetColBlockFace(fromColorRef(w)); update(); return 0; }
intptr_t CQvdBusyProgressCtrl::OnSetColBEdge(uintptr_t w, intptr_t) { SetColBlockEdge(fromColorRef(w)); update(); return 0; }
intptr_t CQvdBusyProgressCtrl::OnSetColBFaceHi(uintptr_t w, intptr_t) { SetColBlockFaceHi(fromColorRef(w)); update(); return 0; }
intptr_t CQvdBusyProgressCtrl::OnSetColBEdgeHi(uintptr_t w, intptr_t) { SetColBlockEdgeHi(fromColorRef(w)); update(); return 0; }
intptr_t CQvdBusyProgressCtrl::OnRecalc(uintptr_t, intptr_t) { Recalc(); return 0; }
intptr_t CQvdBusyProgressCtrl::OnReset(uintptr_t, intptr_t) { Reset(); return 0; }
intptr_t CQvdBusyProgressCtrl::OnUseSysCol(uintptr_t w, intptr_t) { UseSysColBkg(w != 0); return 0; }

intptr_t CQvdBusyProgressCtrl::m_F_n_Message(unsigned id, uintptr_t wParam, intptr_t lParam)
{
    using Handler = intptr_t (CQvdBusyProgressCtrl::*)(uintptr_t, intptr_t);
    // The order must match the message numbers, since the id minus QVD_SETNUMSTEPS is the index:
    // QVD_SETNUMSTEPS + 2 reaches OnSetIBPad. The static_assert checks the count, not the order.
    static constexpr Handler handlers[] = {
        &CQvdBusyProgressCtrl::OnSetNumSteps,   &CQvdBusyProgressCtrl::OnSetCurPos,
        &CQvdBusyProgressCtrl::OnSetIBPad,      &CQvdBusyProgressCtrl::OnSetSpeed,
        &CQvdBusyProgressCtrl::OnSetRange,      &CQvdBusyProgressCtrl::OnSetMode,
        &CQvdBusyProgressCtrl::OnStartBusy,     &CQvdBusyProgressCtrl::OnEndBusy,
        &CQvdBusyProgressCtrl::OnStepIt,        &CQvdBusyProgressCtrl::OnSetBusyType,
        &CQvdBusyProgressCtrl::OnSetBusyFill,   &CQvdBusyProgressCtrl::OnSetGranularity,
        &CQvdBusyProgressCtrl::OnSetColBkg,     &CQvdBusyProgressCtrl::OnSetColBFace,
        &CQvdBusyProgressCtrl::OnSetColBEdge,   &CQvdBusyProgressCtrl::OnSetColBFaceHi,
        &CQvdBusyProgressCtrl::OnSetColBEdgeHi, &CQvdBusyProgressCtrl::OnRecalc,
        &CQvdBusyProgressCtrl::OnReset,         &CQvdBusyProgressCtrl::OnUseSysCol,
    };
    static_assert(std::size(handlers) == QVD_USESYSCOL - QVD_SETNUMSTEPS + 1);
    // An id outside the table returns 0, just like a handled one, so the caller cannot tell them
    // apart.
    if (id < QVD_SETNUMSTEPS || id > QVD_USESYSCOL)
        return 0;
    return (this->*handlers[id - QVD_SETNUMSTEPS])(wParam, lParam);
}
