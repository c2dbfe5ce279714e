#pragma once
// The speed dial (a needle turned by dragging or by the wheel) and the eight marks around it.

#include <controls/MyGUI.h>

#include <QWidget>

#include <cstdint>

class CPBMainWnd;
class QTimer;

class CSpeedBtn : public MyGUI::CWzpButton {
    Q_OBJECT
public:
    static constexpr uint32_t vs_nWheelDelayMs = 500;   // a wheel series is applied this long after its last step

    explicit CSpeedBtn(CPBMainWnd* owner);
    void m_S_StartWheelTimer();
    int m_F_n_PendingIndex() const { return m_nPendingIndex; }
    // The wheel timer's work (every 100 ms).
    void m_S_OnWheelTimer();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    CPBMainWnd* m_pOwner;
    int m_nPendingIndex = -1;
    uint32_t m_nWheelTick;
    QTimer* m_pWheelTimer;
};

class CSpeedWnd : public QWidget {
    Q_OBJECT
public:
    explicit CSpeedWnd(QWidget* parent);
    // Loads the mark's two pictures from the skin and takes the normal picture's size at rect's corner.
    bool Create(const QRect& rect, int index);
    void m_S_SetSelected(bool on) { m_bSelected = on; }
    bool m_F_b_Selected() const { return m_bSelected; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MyGUI::CPicture m_Normal;
    MyGUI::CPicture m_Selected;
    bool m_bSelected = false;
};
