/*
 * Paints a progress bar with a text that counts down from 5 to 0, one for every 20 percent,
 * followed by a word. SetRange puts the position back to the lower end, so it belongs before
 * SetPos, which repaints when the filled width in pixels changes. Text from m_S_SetText shows at
 * the next paint.
 */
#include <controls/CProgressCtrlEx.h>

#include <QPainter>

#include <algorithm>

namespace {

const QColor kFrame(188, 188, 188);
const QColor kFilled(6, 176, 37);
const QColor kRest(230, 230, 230);

} // namespace

CProgressCtrlEx::CProgressCtrlEx(QWidget* parent) : QWidget(parent) {}

CProgressCtrlEx::~CProgressCtrlEx() = default;

double CProgressCtrlEx::m_F_f_Fraction() const
{
    if (m_nUpper == m_nLower)
        return 0.0;
    return double(m_nPos - m_nLower) / double(m_nUpper - m_nLower);
}

int CProgressCtrlEx::SetPos(int position)
{
    const int previous = m_nPos;
    m_nPos = position;
    const int width = int(m_F_f_Fraction() * this->width());
    if (width != m_nFilledWidth) {
        m_nFilledWidth = width;
        // repaint() draws at once, so progress shows even while the caller keeps the event loop
        // busy.
        repaint();
    }
    return previous;
}

void CProgressCtrlEx::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    m_nPos = lower;
    m_nFilledWidth = 0;
}

void CProgressCtrlEx::m_S_SetText(const QString& word)
{
    m_sWord = word;
}

int CProgressCtrlEx::m_F_n_Number() const
{
    // Positions outside the range paint as its nearest end.
    const double f = std::clamp(m_F_f_Fraction(), 0.0, 1.0);
    // The division truncates: at 0.5 it is -50 / -20 = 2, leaving 3; at 0.19 it is 0, leaving 5.
    return 5 - int(-100.0 * f) / -20;
}

QString CProgressCtrlEx::m_F_s_Text() const
{
    return QString::number(m_F_n_Number()) + ' ' + m_sWord;
}

void CProgressCtrlEx::paintEvent(QPaintEvent*)
{
    if (m_nLower >= m_nUpper)
        return;
    QPainter dc(this);
    const QRect client = rect();
    dc.setPen(kFrame);
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(client.adjusted(0, 0, -1, -1));
    const QRect inner = client.adjusted(1, 1, -1, -1);
    if (inner.isEmpty())
        return;

    const double f = std::clamp(m_F_f_Fraction(), 0.0, 1.0);
    QRect filled = inner;
    filled.setWidth(int(inner.width() * f));
    QRect rest = inner;
    rest.setLeft(filled.left() + filled.width());
    dc.fillRect(filled, kFilled);
    dc.fillRect(rest, kRest);

    const QString text = m_F_s_Text();
    dc.setFont(font());
    // The text is drawn twice, clipped to each part, so it turns from white to black exactly at
    // the bar's edge.
    dc.setClipRect(filled);
    dc.setPen(Qt::white);
    dc.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text);
    dc.setClipRect(rest);
    dc.setPen(Qt::black);
    dc.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text);
}
