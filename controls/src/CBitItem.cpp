/*
 * Draws pieces of one strip bitmap, which the constructor loads by resource id and divides into
 * equal frames. DrawFrame picks a frame by its number, while DrawArea copies any rectangle and
 * ignores the frames.
 */
#include <controls/CBitItem.h>

#include <controls/CPicture.h>

#include <QPainter>

CBitItem::CBitItem(unsigned bitmapId, int frameWidth, int frameHeight)
    : m_Bitmap(CPicture::s_F_s_ResourcePath(bitmapId))
{
    if (m_Bitmap.isNull())
        return;
    m_nFrameWidth = frameWidth > 0 ? frameWidth : m_Bitmap.width();
    m_nFrameHeight = frameHeight > 0 ? frameHeight : m_Bitmap.height();
    // A strip taller than it is wide is stacked downwards; a square one counts as horizontal. A 20
    // x 60 bitmap with frame height 20 gives 3 frames.
    m_bVertical = m_Bitmap.width() < m_Bitmap.height();
    m_nFrames = m_bVertical ? m_Bitmap.height() / m_nFrameHeight : m_Bitmap.width() / m_nFrameWidth;
    // A frame that does not fit the bitmap across the strip has nothing to show.
    if (m_nFrameWidth > m_Bitmap.width() || m_nFrameHeight > m_Bitmap.height())
        m_nFrames = 0;
}

CBitItem::~CBitItem() = default;

void CBitItem::DrawFrame(QPainter* dc, int frame, QPoint at) const
{
    if (!dc || frame < 0 || frame >= m_nFrames)
        return;
    const QPoint source = m_bVertical ? QPoint(0, frame * m_nFrameHeight) : QPoint(frame * m_nFrameWidth, 0);
    dc->drawImage(at, m_Bitmap, QRect(source, QSize(m_nFrameWidth, m_nFrameHeight)));
}

void CBitItem::DrawArea(QPainter* dc, QPoint dest, QSize size, QPoint source) const
{
    if (!dc || m_Bitmap.isNull())
        return;
    // Zero stands for the bitmap's full side, while a negative side is kept and stopped by the
    // check below.
    const int w = size.width() ? size.width() : m_Bitmap.width();
    const int h = size.height() ? size.height() : m_Bitmap.height();
    if (w > 0 && h > 0)
        dc->drawImage(dest, m_Bitmap, QRect(source, QSize(w, h)));
}
