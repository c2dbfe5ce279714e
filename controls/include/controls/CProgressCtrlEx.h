#pragma once
// A progress bar that paints itself: grey frame, green filled part, light-grey rest, and a centred
// "<n> <word>" whose number counts down from 5 to 0 as the bar fills; the text is white over the
// green and black over the grey. Range and position live here. GUI thread only.

#include <controls/PelligorExport.h>

#include <QString>
#include <QWidget>

class PELLIGOR_EXPORT CProgressCtrlEx : public QWidget {
    Q_OBJECT
public:
    explicit CProgressCtrlEx(QWidget* parent = nullptr);
    ~CProgressCtrlEx() override;

    // Stores the position; repaints at once only when the filled width changes. The previous
    // position.
    virtual int SetPos(int position);
    // Stores both bounds and moves to the lower one; never repaints.
    virtual void SetRange(int lower, int upper);
    // The word after the number; never repaints.
    void m_S_SetText(const QString& word);

    int GetPos() const { return m_nPos; }
    int m_F_n_Lower() const { return m_nLower; }
    int m_F_n_Upper() const { return m_nUpper; }
    // The filled width remembered at the last position change.
    int m_F_n_FilledWidth() const { return m_nFilledWidth; }
    // The number painted for the current position (5 empty .. 0 full).
    int m_F_n_Number() const;
    // The painted text, "%d %s" of the number and the word.
    QString m_F_s_Text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // (position - lower) / (upper - lower); 0 for an empty range.
    double m_F_f_Fraction() const;

    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    int m_nFilledWidth = 0;
    QString m_sWord;
};
