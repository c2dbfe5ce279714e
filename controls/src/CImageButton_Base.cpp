/*
 * Shows one of four pictures for the states enabled, hovered, clicked and disabled, loaded
 * together by m_S_Init. The mouse handlers and m_S_State choose the state through m_S_Paint, and
 * paintEvent draws the picture for it.
 */
#include <controls/CImageButton_Base.h>

#include "PictureFile.h"

#include <QMouseEvent>
#include <QPainter>

CImageButton_Base::CImageButton_Base(QWidget* parent) : QWidget(parent)
{
    // Hovering is noticed through mouse moves, which Qt sends without a pressed button only when
    // tracking is on.
    setMouseTracking(true);
}

CImageButton_Base::~CImageButton_Base() = default;

void CImageButton_Base::m_S_Init(const QString& folder, const QString& name)
{
    // Folder "skin" and name "Play" give skin/Play_Enable.png and so on. A file that cannot be
    // read yields a null image, and paintEvent then leaves just the grey ground; the reason in why
    // is not passed on.
    const auto load = [&](const char* suffix) {
        QString why;
        const std::optional<QByteArray> bytes =
            dud::controls::internal::readPictureFile(QStringLiteral("%1/%2_%3.png").arg(folder, name, QLatin1String(suffix)), why);
        return bytes ? QImage::fromData(*bytes) : QImage();
    };
    m_Enable = load("Enable");
    m_Hover = load("Hover");
    m_Click = load("Click");
    m_Disable = load("Disable");
    m_nState = vs_nStateEnable;
}

// vs_nStateRedraw is no state of its own: it keeps the current one and asks for a repaint.
void CImageButton_Base::m_S_Paint(int state)
{
    // Widgets draw in their paint handler only: keep the state and let it be drawn (also after
    // the window was covered).
    if (state != vs_nStateRedraw)
        m_nState = state;
    update();
}

void CImageButton_Base::m_S_State(bool enabled)
{
    m_S_Paint(enabled ? vs_nStateEnable : vs_nStateDisable);
    // Qt sends no mouse presses or moves to a disabled widget, so those handlers do not replace
    // the disabled picture.
    setEnabled(enabled);
}

void CImageButton_Base::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.fillRect(rect(), QColor(240, 240, 240));
    const QImage* image = nullptr;
    switch (m_nState) {
    case vs_nStateEnable: image = &m_Enable; break;
    case vs_nStateDisable: image = &m_Disable; break;
    case vs_nStateClick: image = &m_Click; break;
    case vs_nStateHover: image = &m_Hover; break;
    default: break;
    }
    if (image && !image->isNull())
        dc.drawImage(0, 0, *image);
}

void CImageButton_Base::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_S_Paint(vs_nStateClick);
    QWidget::mousePressEvent(event);
}

void CImageButton_Base::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_S_Paint(vs_nStateHover);
    QWidget::mouseReleaseEvent(event);
}

void CImageButton_Base::mouseMoveEvent(QMouseEvent* event)
{
    // While the button is held, moving the mouse must not turn the clicked picture back into the
    // hovered one.
    if (m_nState != vs_nStateClick)
        m_S_Paint(vs_nStateHover);
    QWidget::mouseMoveEvent(event);
}

void CImageButton_Base::leaveEvent(QEvent* event)
{
    m_S_Paint(vs_nStateEnable);
    QWidget::leaveEvent(event);
}
