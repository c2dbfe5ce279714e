#pragma once
// The speed dial (a needle turned by dragging or by the wheel) and the eight marks around it.
// The speed table and its current index live with the dial's owner: the dial asks and tells it
// through the callbacks it is given, and knows nothing else of it.

#include <controls/MyGUI.h>

#include <QWidget>

#include <cstdint>
#include <functional>

class QTimer;

class CSpeedBtn : public MyGUI::CWzpButton {
    Q_OBJECT
public:
    static constexpr uint32_t vs_nWheelDelayMs = 500;   // a wheel series is applied this long after its last step
    static constexpr int vs_nSpeedCount = 8;             // speed indices 0 .. 7

    // What the dial asks of its owner and tells it; every one must be set.
    struct Owner {
        std::function<int()> speedIndex;               // the current speed index
        std::function<void(int degrees)> setByAngle;   // the sector of the needle's angle becomes current
        std::function<void(short delta)> step;         // one index up (delta > 0) or down
        std::function<void()> applyChange;             // the current index goes to the engine
        std::function<uint32_t()> tick;                // the monotonic tick in ms
    };

    CSpeedBtn(QWidget* parent, Owner owner);
    void m_S_StartWheelTimer();
    int m_F_n_PendingIndex() const { return m_nPendingIndex; }
    // The wheel timer's work (every 100 ms).
    void m_S_OnWheelTimer();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    Owner m_owner;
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
