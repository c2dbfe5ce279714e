/*
 * Paints a QSlider from two bitmaps, one for the track before the thumb and one for the track
 * after it, with a child CBitWnd as the thumb. The thumb forwards its mouse events to the slider,
 * so QSlider itself changes the value. A changed value asks for a repaint, and painting moves the
 * thumb to where the style puts its native handle.
 */
#include <controls/CBitSlider.h>

#include "ToolTipDelay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

CBitSlider::CBitSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    dud::controls::internal::ToolTipDelay::install(this, vs_nToolTipDelayMs);
    connect(this, &QSlider::valueChanged, this, [this] {
        UpdateToolTips();
        update();
    });
}

CBitSlider::~CBitSlider()
{
    // Deleting the thumb here takes it off the child list, so the QWidget destructor does not
    // delete it again.
    m_pThumb.reset();
    DestroyBackItem();
}

void CBitSlider::DestroyBackItem()
{
    // Items made from resource ids are deleted; items handed in by pointer belong to the caller
    // and are just forgotten.
    if (m_bOwnsItems) {
        delete m_pAfter;
        delete m_pBefore;
    }
    m_pAfter = m_pBefore = nullptr;
    m_bOwnsItems = false;
}

void CBitSlider::BuildBackItem(unsigned afterId, unsigned beforeId)
{
    DestroyBackItem();
    m_pAfter = new CBitItem(afterId);
    m_pBefore = new CBitItem(beforeId);
    m_bOwnsItems = true;
    resize(m_pBefore->GetBitmapSize());
}

void CBitSlider::BuildBackItem(CBitItem* after, CBitItem* before)
{
    // Checked before the old pair is dropped, so a null argument leaves the slider as it was.
    if (!after || !before)
        return;
    DestroyBackItem();
    m_pAfter = after;
    m_pBefore = before;
    resize(before->GetFrameWidth(), before->GetFrameHeight());
}

void CBitSlider::m_S_MakeThumb(CBitItem* item, bool own)
{
    m_pThumb = std::make_unique<CBitWnd>(this);
    m_pThumb->SetItem(item, own);
    m_pThumb->SetForwardMouse(true);
    dud::controls::internal::ToolTipDelay::install(m_pThumb.get(), vs_nToolTipDelayMs);
    m_pThumb->show();
    UpdateToolTips();
}

void CBitSlider::BuildThumbItem(unsigned bitmapId, int frameWidth, int frameHeight)
{
    // The first thumb stays: once there is one, further calls do nothing.
    if (bitmapId == 0 || m_pThumb)
        return;
    m_S_MakeThumb(new CBitItem(bitmapId, frameWidth, frameHeight), true);
}

void CBitSlider::BuildThumbItem(CBitItem* item)
{
    if (!item || m_pThumb)
        return;
    // The item stays the caller's and has to outlive the thumb that draws it.
    m_S_MakeThumb(item, false);
}

void CBitSlider::SetTopOffset(int offset)
{
    m_nOffset = offset;
}

void CBitSlider::SetLeftOffset(int offset)
{
    SetTopOffset(offset);
}

void CBitSlider::SetFlipCursor(const QCursor& cursor)
{
    setCursor(cursor);
    if (m_pThumb)
        m_pThumb->SetCursorShape(cursor);
}

QRect CBitSlider::m_F_o_NativeThumbRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

void CBitSlider::GetNewThumbRect(QRect& rect) const
{
    // Without a thumb the size is that of an empty QSize. Example: a native handle 10 wide at 50
    // and a thumb 20 wide give 50 + (20 - 10) / 2 = 55.
    const QSize thumb = m_pThumb ? m_pThumb->size() : QSize();
    const QRect t = m_F_o_NativeThumbRect();
    // Shifted by half the size difference along the track, as the thumb was always placed.
    if (orientation() == Qt::Horizontal)
        rect = QRect(t.left() + (thumb.width() - t.width()) / 2, m_nOffset, thumb.width(), thumb.height());
    else
        rect = QRect(m_nOffset, t.top() + (thumb.height() - t.height()) / 2, thumb.width(), thumb.height());
}

void CBitSlider::DrawSlider(QPainter* dc, int moveThumb)
{
    if (!dc || !m_pThumb || !m_pAfter || !m_pBefore)
        return;
    QRect r;
    GetNewThumbRect(r);
    const int rRight = r.left() + r.width();    // exclusive edges
    const int rBottom = r.top() + r.height();
    if (orientation() == Qt::Horizontal) {
        // When the thumb is to be moved, the first bitmap runs on to the thumb's far edge, so
        // there is a background beneath it.
        m_pBefore->DrawArea(dc, QPoint(0, 0), QSize(moveThumb ? rRight : r.left(), height()), QPoint(0, 0));
        if (width() - rRight > 0)
            m_pAfter->DrawArea(dc, QPoint(rRight, 0), QSize(width() - rRight, height()), QPoint(rRight, 0));
    } else {
        m_pBefore->DrawArea(dc, QPoint(0, 0), QSize(width(), moveThumb ? rBottom : r.top()), QPoint(0, 0));
        if (height() - rBottom > 0)
            m_pAfter->DrawArea(dc, QPoint(0, rBottom), QSize(width(), height() - rBottom), QPoint(0, rBottom));
    }
    // A paint that finds the thumb in place asks for no further painting.
    if (moveThumb && m_pThumb->geometry() != r) {
        m_pThumb->setGeometry(r);
        m_pThumb->update();
    }
}

void CBitSlider::UpdateToolTips()
{
    // The raw value is shown, not its share of the range: 40 reads "40%" whatever the maximum is.
    const QString tip = QString::asprintf("%d%%", value());
    setToolTip(tip);
    if (m_pThumb)
        m_pThumb->setToolTip(tip);
}

void CBitSlider::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawSlider(&dc, 1);
}

void CBitSlider::mouseMoveEvent(QMouseEvent* event)
{
    // The repaint is merely queued, so it sees the value the base class sets below; the tip is
    // written again by valueChanged if the value moves.
    update();
    UpdateToolTips();
    QSlider::mouseMoveEvent(event);
}

void CBitSlider::mouseReleaseEvent(QMouseEvent* event)
{
    update();
    UpdateToolTips();
    QSlider::mouseReleaseEvent(event);
}

void CBitSlider::wheelEvent(QWheelEvent* event)
{
    // Accepting the event also keeps it from going on to the parent, which might scroll.
    event->accept();   // the wheel does not move this slider
}
