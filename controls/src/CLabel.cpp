#include <controls/CLabel.h>

#include <QFile>
#include <QPainter>

CLabel::CLabel(QWidget* parent) : QWidget(parent) {}

CLabel::~CLabel() = default;

void CLabel::m_S_LoadBitmap(const QString& file, bool transparent, const QColor& colour)
{
    if (!QFile(file).open(QIODevice::ReadOnly))
        return;
    m_Picture.Load(file, true);
    m_bTransparent = transparent;
    m_Transparent = colour;
}

void CLabel::m_S_GetBitmapSize(QSize& size) const
{
    size = QSize(m_Picture.m_Width, m_Picture.m_Height);
}

void CLabel::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    if (m_bTransparent)
        m_Picture.Show(&dc, rect(), m_Transparent);
    else
        m_Picture.Show(&dc, rect());
}
