#pragma once
// One period of a schedule day bar, painted in the period's colour. It decides from where the
// pointer is, before a press, whether a drag moves the period or one of its ends, and reports
// presses and drags to its bar. With index -1 it is the bar's selection band, which hands a press
// (and the drag that follows) to the bar below it. GUI thread only.

#include <QPointer>
#include <QWidget>

#include <cstdint>

class CTimeStateWnd : public QWidget {
    Q_OBJECT
public:
    explicit CTimeStateWnd(QWidget* parent = nullptr);
    ~CTimeStateWnd() override;

    // Makes the window a visible child of `pParent` at `rect`. False without a parent.
    virtual bool Create(const QRect& rect, QWidget* pParent);

    // Makes `pWnd` (null: none) the highlighted segment; both it and the one before are repainted
    // when they still exist.
    static void s_S_SetFocusWnd(CTimeStateWnd* pWnd);

    int m_nIndex = -1;              // index of its period in the bar; -1 marks the band
    uint32_t m_clrState = 0xFFFFFF; // fill colour, COLORREF (0x00BBGGRR)
    int m_nPressX = -1;             // screen x of the press while a drag runs, else -1
    int m_nHitZone = 0;             // 0 moves the period, 1 drags its end, 2 its start
    bool m_bTracking = false;       // the pointer's leaving will be noticed

    static QPointer<CTimeStateWnd> s_pFocusWnd; // the highlighted segment

    // What a drag does, by the zone chosen before the press.
    enum HitZone { kZoneMove = 0, kZoneEnd = 1, kZoneStart = 2 };

signals:
    // The segment was pressed; it is now highlighted.
    void pressed(int index);
    // Move the period by the pointer's movement (screen pixels, signed) since the last report.
    void moveRequested(int index, int dxPx);
    // Drag the end (start) of the period to the pointer's screen x.
    void endDragged(int index, int screenX);
    void startDragged(int index, int screenX);
    // The segment was double-clicked: edit the selected period. Emitted from the event loop after
    // the mouse handling has returned, like a posted command.
    void settingRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void m_S_Press(QMouseEvent* event);
    void m_S_Release();
    // Hands a mouse event to the bar below the band, in the bar's coordinates.
    void m_S_PassToBar(QMouseEvent* event);

    bool m_bPassing = false; // a press on the band went to the bar: so do the moves until release
};
