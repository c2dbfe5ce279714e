#pragma once
// A push button drawn from a four-slice face (CWzpBmp): slice 3 while disabled, 2 while pressed,
// 1 while the mouse is over it, else 0. It sizes itself to one slice, takes the shape of its face
// unless it is rotatable (clicks on key-colour pixels then reach the parent), shows a tooltip,
// and a rotatable button turns like a knob while dragged with the chosen mouse button. Clicks reach
// the caller as QAbstractButton's own signals. GUI thread only.

#include <controls/CWzpBmp.h>
#include <controls/PelligorExport.h>

#include <QAbstractButton>
#include <QColor>

class PELLIGOR_EXPORT CWzpButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int vs_nTurnStepDeg = 5;   // a turn must exceed this many degrees to count
    static constexpr int vs_nToolTipDelayMs = 200;   // the tool tip shows after the mouse rests this long

    explicit CWzpButton(QWidget* parent = nullptr);
    ~CWzpButton() override;

    // Loads the face (file: error boxes on; or a bitmap resource), keeps the colour, the flags and
    // the angle, repaints, shapes a non-rotatable button and sizes it to one slice.
    void SetButtonImage(const QString& file, const QColor& transparent, bool rotatable, int angle,
                        bool dragWithLeft);
    void SetButtonImage(int bitmapId, const QColor& transparent, bool rotatable, int angle,
                        bool dragWithLeft);
    // Keeps the rectangle in the parent and resizes to slice width x picture height.
    void FitImageSize();
    // The union of the rows' runs of non-key pixels of the normal slice becomes the button's mask.
    void SetupRegion();
    void SetButtonEnable();
    void SetButtonDisable();
    // The tool tip text, shown vs_nToolTipDelayMs after the mouse comes to rest on the button.
    void SetToolTipText(const QString& text);
    void SetPosition(QPoint topLeft);
    void SetAngle(int degrees);
    // Draws the slice of the current state at (0, 0).
    virtual void DrawItem(QPainter* dc);

    int m_F_n_CurrentSlice() const;
    float m_F_n_GetAngle() const { return m_Face.m_fAngle; }
    bool m_F_b_Rotating() const { return m_bRotating; }
    const CWzpBmp& m_F_o_Face() const { return m_Face; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void m_S_AfterLoad(const QColor& transparent, bool rotatable, int angle, bool dragWithLeft);
    void m_S_UpdateParentArea(const QRect& area);
    bool m_F_b_IsTurnButton(Qt::MouseButton button) const;

    CWzpBmp m_Face;
    QColor m_Transparent = Qt::white;
    bool m_bDisabled = false;
    QRect m_rcWnd;
    int m_nTracking = 0;
    int m_nHover = 0;
    bool m_bRotatable = false;
    bool m_bDragWithLeft = false;
    bool m_bRotating = false;
};
