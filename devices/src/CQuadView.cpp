#include "CQuadView.h"

#include <devices/CDlgENVR_UI_Ctrl.h>

#include <QFont>
#include <QMouseEvent>
#include <QPainter>

CQuadView::CQuadView(CDlgENVR_UI_Ctrl* owner, QWidget* parent, const QRect& rect, int32_t index)
    : QWidget(parent), m_pOwner(owner), m_nCamera(index) {
    setObjectName(QStringLiteral("cell%1").arg(index));
    setGeometry(rect);
    show();
}

void CQuadView::paintEvent(QPaintEvent*) {
    const bool selected = m_pOwner && m_nCamera == m_pOwner->m_F_n_GetSelectedCamera();
    const QColor colour = selected ? QColor(255, 128, 0) : QColor(127, 127, 127);
    QPainter painter(this);
    painter.fillRect(rect(), colour);
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    painter.fillRect(inner, Qt::black);
    QFont font = painter.font();
    font.setPixelSize(36);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::number(m_nCamera + 1));
}

void CQuadView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pOwner)
        m_pOwner->m_S_SelectCamera(m_nCamera);
    QWidget::mousePressEvent(event);
}
