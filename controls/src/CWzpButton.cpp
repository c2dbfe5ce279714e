/*
 * Paints a button from one slice of its picture, picked by state, and lets a mouse drag turn the
 * face when it is rotatable. The mouse handlers change hover, press or angle and ask for a
 * repaint; painting then fits the widget to the slice and draws it. m_rcWnd holds the last saved
 * place in the parent, which is repainted when the picture or angle changes.
 */
#include <controls/CWzpButton.h>

#include "ToolTipDelay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>

CWzpButton::CWzpButton(QWidget* parent) : QAbstractButton(parent)
{
    // Without tracking, moves would arrive only while a button is held, and a hovering mouse could
    // not bring the focus here.
    setMouseTracking(true);
}

CWzpButton::~CWzpButton() = default;

// The area is in the parent's coordinates, as geometry() gives it.
void CWzpButton::m_S_UpdateParentArea(const QRect& area)
{
    if (parentWidget())
        parentWidget()->update(area);
}

void CWzpButton::m_S_AfterLoad(const QColor& transparent, bool rotatable, int angle, bool dragWithLeft)
{
    m_Transparent = transparent;
    m_bRotatable = rotatable;
    m_Face.m_fAngle = float(angle);
    m_bDragWithLeft = dragWithLeft;
    // FitImageSize has to come later, because it overwrites the rectangle used here.
    m_S_UpdateParentArea(m_rcWnd);
    update();
    if (!m_bRotatable)
        SetupRegion();
    FitImageSize();
}

void CWzpButton::SetButtonImage(const QString& file, const QColor& transparent, bool rotatable, int angle,
                                bool dragWithLeft)
{
    m_Face.LoadBitmapW(file);
    m_S_AfterLoad(transparent, rotatable, angle, dragWithLeft);
}

void CWzpButton::SetButtonImage(int bitmapId, const QColor& transparent, bool rotatable, int angle,
                                bool dragWithLeft)
{
    m_Face.LoadBitmapW(bitmapId);
    m_S_AfterLoad(transparent, rotatable, angle, dragWithLeft);
}

void CWzpButton::FitImageSize()
{
    m_rcWnd = geometry();
    resize(m_Face.GetSliceWidth(), m_Face.GetHeight());
}

void CWzpButton::SetupRegion()
{
    const QImage face = m_Face.m_F_o_Slice(0, m_Transparent);
    if (face.isNull()) {
        clearMask();
        return;
    }
    // The alpha byte is masked off, so only red, green and blue decide what is transparent.
    const QRgb key = m_Transparent.rgb() & RGB_MASK;
    QRegion region;
    for (int y = 0; y < face.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(face.constScanLine(y));
        int x = 0;
        while (x < face.width()) {
            if ((line[x] & RGB_MASK) == key) {
                ++x;
                continue;
            }
            // Each run of visible pixels becomes one flat rectangle: with pixels 2 to 4 visible in
            // a row, x0 is 2 and the width 5 - 2 = 3.
            const int x0 = x;
            while (x < face.width() && (line[x] & RGB_MASK) != key)
                ++x;
            region += QRect(x0, y, x - x0, 1);
        }
    }
    setMask(region);
    raise();
}

void CWzpButton::SetButtonEnable()
{
    m_bDisabled = false;
    setEnabled(true);
    update();
}

void CWzpButton::SetButtonDisable()
{
    m_bDisabled = true;
    setEnabled(false);
    update();
}

void CWzpButton::SetToolTipText(const QString& text)
{
    dud::controls::internal::ToolTipDelay::install(this, vs_nToolTipDelayMs);
    setToolTip(text);
}

void CWzpButton::SetPosition(QPoint topLeft)
{
    move(topLeft);
    m_rcWnd = geometry();
    update();
}

void CWzpButton::SetAngle(int degrees)
{
    m_Face.m_fAngle = float(degrees);
    m_S_UpdateParentArea(m_rcWnd);
    update();
}

// Disabled wins over pressed, and pressed over hovered.
int CWzpButton::m_F_n_CurrentSlice() const
{
    if (m_bDisabled)
        return 3;
    if (isDown())
        return 2;
    return m_nHover ? 1 : 0;
}

void CWzpButton::DrawItem(QPainter* dc)
{
    // Saves the rectangle, then resizes; the call after drawing saves the rectangle that resulted.
    FitImageSize();
    m_Face.Draw(dc, m_F_n_CurrentSlice(), 0, 0, m_Transparent);
    FitImageSize();
}

void CWzpButton::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawItem(&dc);
}

void CWzpButton::enterEvent(QEnterEvent* event)
{
    m_nHover = 1;
    update();
    QAbstractButton::enterEvent(event);
}

void CWzpButton::leaveEvent(QEvent* event)
{
    m_nTracking = 0;
    m_nHover = 0;
    update();
    QAbstractButton::leaveEvent(event);
}

// Follows the button chosen when the image was set; a face that is not rotatable has no turn
// button.
bool CWzpButton::m_F_b_IsTurnButton(Qt::MouseButton button) const
{
    return m_bRotatable && button == (m_bDragWithLeft ? Qt::LeftButton : Qt::RightButton);
}

void CWzpButton::mouseMoveEvent(QMouseEvent* event)
{
    // True for the first move after the mouse came in, since leaving resets the flag; later moves
    // do not take the focus again.
    if (!m_nTracking) {
        m_nTracking = 1;
        setFocus(Qt::MouseFocusReason);
    }
    if (m_bRotating) {
        const QPoint centre(width() / 2, height() / 2);
        const float a = CWzpBmp::m_F_n_GetAngle(centre, event->position().toPoint());
        // Cutting off the fraction means a difference of vs_nTurnStepDeg plus 0.9 is still
        // ignored, which spares repaints for tiny moves.
        if (int(std::fabs(a - m_Face.m_fAngle)) > vs_nTurnStepDeg) {
            m_Face.m_fAngle = float(int(a));
            m_S_UpdateParentArea(m_rcWnd);
            update();
        }
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CWzpButton::mousePressEvent(QMouseEvent* event)
{
    if (m_bDisabled)
        return;
    if (m_F_b_IsTurnButton(event->button())) {
        setCursor(Qt::PointingHandCursor);
        m_bRotating = true;
        update();
    }
    QAbstractButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_S_UpdateParentArea(geometry());
    else if (m_bRotating)
        event->accept();   // keeps the moves of a right-button turn coming here
}

void CWzpButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bDisabled)
        return;
    if (m_bRotating && m_F_b_IsTurnButton(event->button())) {
        setCursor(Qt::ArrowCursor);
        m_bRotating = false;
        FitImageSize();
        update();
    }
    QAbstractButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        m_S_UpdateParentArea(geometry());
}
