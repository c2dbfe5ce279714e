/*
 * Draws one of four equal slices of a picture strip, turned by an angle if one is set. Loading
 * fixes the slice size; Draw cuts the slice, turns it when needed and paints it with one colour
 * keyed out. The same colour fills the corners a turn leaves bare, so they vanish too.
 */
#include <controls/CWzpBmp.h>

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

CWzpBmp::~CWzpBmp() = default;

bool CWzpBmp::m_F_b_TakeSizes(bool loaded)
{
    m_nWidth = m_Picture.m_Width;
    m_nHeight = m_Picture.m_Height;
    // Whole-number division: a strip 103 wide gives slices of 25, and the last 3 columns belong to
    // none of the four.
    m_nSliceWidth = m_nWidth / 4;
    return loaded;
}

bool CWzpBmp::LoadBitmapW(const QString& file)
{
    return m_F_b_TakeSizes(m_Picture.Load(file, true));
}

bool CWzpBmp::LoadBitmapW(int bitmapId)
{
    return m_F_b_TakeSizes(m_Picture.Load(unsigned(bitmapId)));
}

// Clockwise degrees from straight up, with y growing downwards. From (10,10) to (0,20) dx is -10
// and the target lies lower, so the result is 180 + 45 = 225. Equal points give 0.
float CWzpBmp::m_F_n_GetAngle(QPoint from, QPoint to)
{
    const auto degrees = [](float v) { return std::atan(v) * 180.0f / vs_fPi; };
    const int dx = to.x() - from.x();
    if (dx >= 0 && to.y() < from.y())
        return degrees(float(dx) / float(from.y() - to.y()));
    if (to.y() == from.y() && to.x() > from.x())
        return 90.0f;
    if (dx >= 0 && to.y() > from.y())
        return 180.0f - degrees(float(dx) / float(to.y() - from.y()));
    if (dx < 0 && to.y() > from.y())
        return 180.0f + degrees(float(from.x() - to.x()) / float(to.y() - from.y()));
    if (to.y() == from.y() && to.x() < from.x())
        return 270.0f;
    if (dx < 0 && to.y() < from.y())
        return 360.0f - degrees(float(from.x() - to.x()) / float(from.y() - to.y()));
    return 0.0f;
}

QImage CWzpBmp::m_F_h_GetRotatedBitmap(const QImage& source, float radians, const QColor& ground)
{
    if (source.isNull())
        return {};
    const int w = source.width();
    const int h = source.height();
    const int side = std::max(w, h);
    QImage turned(side, side, QImage::Format_RGB32);
    turned.fill(ground);
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const int cx = w / 2;
    const int cy = h / 2;
    QPainter p(&turned);
    // x' = x cos - y sin + dx, y' = x sin + y cos + dy: the centre stays, positive turns clockwise.
    p.setTransform(QTransform(c, s, -s, c, cx - cx * c + cy * s, cy - cy * c - cx * s));
    p.drawImage(0, 0, source);
    return turned;
}

QImage CWzpBmp::m_F_o_Slice(int slice, const QColor& transparent) const
{
    const int w = m_nSliceWidth;
    const int h = m_nHeight;
    if (m_Picture.m_Picture.isNull() || w <= 0 || h <= 0)
        return {};
    QImage part = m_Picture.m_Picture.copy(slice * w, 0, w, h).convertToFormat(QImage::Format_RGB32);
    // The turn works on a square as wide as the longer side; cropping brings it back to the slice
    // size, so parts of a long slice turned beyond it are cut off.
    if (m_fAngle > 0)
        part = m_F_h_GetRotatedBitmap(part, m_fAngle * vs_fPi / 180.0f, transparent).copy(0, 0, w, h);
    return part;
}

void CWzpBmp::Draw(QPainter* dc, int slice, int x, int y, const QColor& transparent) const
{
    if (!dc)
        return;
    const QImage part = m_F_o_Slice(slice, transparent);
    if (!part.isNull())
        dc->drawImage(x, y, CPicture::s_F_o_KeyOut(part, part.size(), transparent));
}
