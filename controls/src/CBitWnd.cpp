/*
 * Shows one frame of a CBitItem and changes it with the mouse: 0 at rest, 1 under the mouse, 2
 * while down. It reports a left click through m_sig_Command, on press or on release, and can pass
 * its mouse events on to the parent widget.
 */
#include <controls/CBitWnd.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

CBitWnd::CBitWnd(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

CBitWnd::~CBitWnd() = default;

void CBitWnd::SetItem(CBitItem* item, bool own)
{
    // An owned item is deleted when it is replaced; a borrowed one has to outlive its use here.
    m_pOwnedItem.reset(own ? item : nullptr);
    m_pItem = item;
    if (item)
        resize(item->GetFrameWidth(), item->GetFrameHeight());
}

void CBitWnd::SetCursorShape(const QCursor& cursor)
{
    setCursor(cursor);
}

void CBitWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    if (m_pItem)
        m_pItem->DrawFrame(&dc, m_nFrame);
}

void CBitWnd::enterEvent(QEnterEvent* event)
{
    m_nFrame = m_bPressed ? 2 : (m_F_n_Frames() > 1 ? 1 : 0);
    update();
    QWidget::enterEvent(event);
}

void CBitWnd::leaveEvent(QEvent* event)
{
    m_nFrame = (m_bPressed && m_F_n_Frames() > 1) ? 2 : 0;
    update();
    QWidget::leaveEvent(event);
}

void CBitWnd::m_S_Forward(QMouseEvent* event)
{
    QWidget* parent = parentWidget();
    if (!m_bForward || !parent)
        return;
    // The parent expects its own coordinates: with this widget at x = 55, a pointer at 5 arrives
    // as 60.
    const QPointF at = mapToParent(event->position());
    QMouseEvent copy(event->type(), at, mapToGlobal(event->position()), event->button(), event->buttons(),
                     event->modifiers());
    QCoreApplication::sendEvent(parent, &copy);
}

void CBitWnd::mouseMoveEvent(QMouseEvent* event)
{
    m_S_Forward(event);
}

void CBitWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The frame is chosen before the toggle flips. With three frames, the first press shows 2 and
    // sets m_bPressed, the second shows 0 and clears it.
    m_nFrame = (!m_bPressed && m_F_n_Frames() > 2) ? 2 : 0;
    if (m_bToggle)
        m_bPressed = !m_bPressed;
    update();
    if (m_bNotifyOnPress)
        emit m_sig_Command(0);
    m_S_Forward(event);
}

void CBitWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A button toggled down keeps its frame after the release.
    if (!m_bPressed) {
        m_nFrame = m_F_n_Frames() > 1 ? 1 : 0;
        update();
    }
    if (!m_bNotifyOnPress)
        emit m_sig_Command(0);
    m_S_Forward(event);
}
