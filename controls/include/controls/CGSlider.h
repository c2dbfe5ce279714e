#pragma once
// A slider whose face is drawn from two pictures: a background stretched over the control and a
// thumb at its own size over the native thumb, with an optional two-colour load bar along the
// channel. The native slider keeps range, position, keyboard and mouse tracking.
//
// Drags are reported synchronously to one receiver (SetMsgHWND): the signal m_sig_SliderMsg with
// code 0 (left button pressed), 1 (released) or 2 (moved with the button down, at most once per
// more than 10 ms of the 32-bit tick), emitted before the slider handles the mouse event, so a
// receiver reading value() sees the position before it. GUI thread only.

#include <controls/CPicture.h>
#include <controls/PelligorExport.h>

#include <QColor>
#include <QPointer>
#include <QSlider>

#include <cstdint>
#include <functional>
#include <memory>

class PELLIGOR_EXPORT CGSlider : public QSlider {
    Q_OBJECT
public:
    static constexpr int vs_nMsgSlider = 1035;   // the message number the receiver knows it by
    static constexpr int vs_nMsgPress = 0;
    static constexpr int vs_nMsgRelease = 1;
    static constexpr int vs_nMsgMove = 2;
    static constexpr uint32_t vs_nMoveIntervalMs = 10;

    explicit CGSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    ~CGSlider() override;

    // The receiver of m_sig_SliderMsg (nullptr: nothing is sent). When it has a slot
    // OnSliderMsg(int,CGSlider*) the signal is connected to it directly; callers may also connect
    // the signal themselves. The receiver is not owned.
    void SetMsgHWND(QObject* receiver);
    // Replace a picture (from a file with error boxes on, or from a bitmap resource); no repaint.
    bool SetBkImg(const QString& file);
    bool SetBkImg(unsigned bitmapId);
    bool SetThumbImg(const QString& file);
    bool SetThumbImg(unsigned bitmapId);
    void SetBkTransparent(bool on, const QColor& colour);
    void SetThumbTransparent(bool on, const QColor& colour);
    // Sets both colours and switches the load bar on; no repaint.
    void SetColor(const QColor& rest, const QColor& loaded);
    // Load position in pixels = position x channel width / (max - min); repaints when it changes.
    // With an empty range there is no load position and no load bar is drawn.
    void SetLoadPos(int position);
    void DrawFace(QPainter* dc);

    // The channel and the native thumb rectangle, from the style.
    QRect m_F_o_ChannelRect() const;
    QRect m_F_o_ThumbRect() const;
    int m_F_n_LoadPos() const { return m_nLoadPos; }
    // Where the tick comes from (the platform's tick unless a test drives it).
    void m_S_SetTickSource(uint32_t (*tick)()) { m_pTick = tick; }

signals:
    void m_sig_SliderMsg(int code, CGSlider* slider);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void m_S_Send(int code);
    static bool s_F_b_Replace(std::unique_ptr<CPicture>& slot, const std::function<bool(CPicture&)>& load);

    QPointer<QObject> m_pReceiver;
    QMetaObject::Connection m_Connection;
    bool m_bDragging = false;
    uint32_t m_nLastMoveTick = 0;
    uint32_t (*m_pTick)() = nullptr;
    int m_nLoadPos = 0;
    bool m_bLoadValid = true;
    QColor m_RestColour = QColor(0, 255, 0);
    QColor m_LoadedColour = QColor(255, 0, 0);
    bool m_bColourBar = false;
    std::unique_ptr<CPicture> m_pBkImg;
    bool m_bBkTransparent = false;
    QColor m_BkTransparent = Qt::white;
    std::unique_ptr<CPicture> m_pThumbImg;
    bool m_bThumbTransparent = false;
    QColor m_ThumbTransparent = Qt::white;
};
