/*
 * Line edit for a signed 64-bit number with an optional range. While the user types, the text may
 * leave the range; a single-shot timer, restarted by keys that carry text, puts in the nearest
 * bound once typing pauses. m_F_n_GetVal clamps what it reads without touching the text, so
 * callers need not wait for the timer.
 */
#include <controls/CNumEdit.h>

#include <QKeyEvent>

#include <algorithm>
#include <limits>

CNumEdit::CNumEdit(QWidget* parent) : QLineEdit(parent)
{
    m_Check.setSingleShot(true);
    m_Check.setInterval(vs_nCheckDelayMs);
    connect(&m_Check, &QTimer::timeout, this, [this] { OnTimer(vs_nTimerCheckNum); });
}

CNumEdit::~CNumEdit() = default;

void CNumEdit::m_S_SetRange(int64_t a, int64_t b)
{
    m_nLower = std::min(a, b);
    m_nUpper = std::max(a, b);
}

void CNumEdit::m_S_SetVal(int64_t value)
{
    setText(QString::number(static_cast<qlonglong>(value)));
}

// Reads digits until something else comes: "12a3" gives 12, and empty text gives 0.
int64_t CNumEdit::s_F_n_Parse(const QString& text)
{
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Accumulate toward the sign so the most negative value fits, saturating on overflow.
    constexpr int64_t lo = std::numeric_limits<int64_t>::min();
    constexpr int64_t hi = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        // With value at -922337203685477580, the digit 8 still fits and gives the minimum, while 9
        // saturates.
        if (negative)
            value = value < (lo + digit) / 10 ? lo : value * 10 - digit;
        else
            value = value > (hi - digit) / 10 ? hi : value * 10 + digit;
    }
    return value;
}

int64_t CNumEdit::m_F_n_GetVal() const
{
    const int64_t value = s_F_n_Parse(text());
    return m_F_b_HasRange() ? std::clamp(value, m_nLower, m_nUpper) : value;
}

void CNumEdit::OnTimer(int id)
{
    if (id != vs_nTimerCheckNum)
        return;
    m_Check.stop();
    if (!m_F_b_HasRange())
        return;
    const int64_t value = s_F_n_Parse(text());
    // Empty text counts as 0, so a range of 5 to 10 turns it into "5".
    if (value < m_nLower)
        m_S_SetVal(m_nLower);
    else if (value > m_nUpper)
        m_S_SetVal(m_nUpper);
}

void CNumEdit::keyPressEvent(QKeyEvent* event)
{
    QLineEdit::keyPressEvent(event);
    if (!event->text().isEmpty() && m_F_b_HasRange())
        m_Check.start();
}
