#pragma once
// A numeric edit that, half a second after the last typed key, pulls a number outside its range
// back to the nearest bound. Equal bounds mean no range and no correction. GUI thread only.

#include <controls/PelligorExport.h>

#include <QLineEdit>
#include <QTimer>

#include <cstdint>

class PELLIGOR_EXPORT CNumEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int vs_nTimerCheckNum = 1124;
    static constexpr int vs_nCheckDelayMs = 500;

    explicit CNumEdit(QWidget* parent = nullptr);
    ~CNumEdit() override;

    // Bounds in either order.
    void m_S_SetRange(int64_t a, int64_t b);
    // The text becomes the value in decimal.
    void m_S_SetVal(int64_t value);
    // The text as a 64-bit number (leading sign and digits, 0 when none, saturating beyond the
    // 64-bit range), clamped to the range when one is set.
    int64_t m_F_n_GetVal() const;
    // The check timer's work: a value outside the range is replaced by the nearer bound.
    void OnTimer(int id);
    static int64_t s_F_n_Parse(const QString& text);

    bool m_F_b_CheckPending() const { return m_Check.isActive(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_F_b_HasRange() const { return m_nLower != m_nUpper; }

    int64_t m_nLower = 0;
    int64_t m_nUpper = 0;
    QTimer m_Check;
};
