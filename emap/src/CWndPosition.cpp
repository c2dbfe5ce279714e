/*
 * Draws one icon of a map, a camera or a place, and lets the mouse select, drag, turn or open it.
 * m_S_SetInfo takes the node's data and loads the pictures; painting then goes through m_F_o_Face,
 * which turns camera pictures and keeps the last turned one. Dragging and turning work only while
 * vm_bEditable is set, opening by double click only while it is not. Both write the new position
 * or angle back into m_stInfo and move the widget to match, so data and geometry have to change
 * together.
 */
#include <emap/CWndPosition.h>

#include "EMapResources.h"

#include <controls/CPicture.h>

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The turning compares with the constants the icons were always turned with.
constexpr double kPi = 3.1415926;
constexpr float kDegreesPerRadian = 180.0f / 3.1415925f;

QImage placePicture(int layer) {
    using namespace dud::emap::internal;
    if (layer <= 1)
        return loadBitmap(kBmpPlace1);
    if (layer == 2)
        return loadBitmap(kBmpPlace2);
    if (layer == 3)
        return loadBitmap(kBmpPlace3);
    return {};
}

QImage keyedWhite(const QImage& picture) {
    return CPicture::s_F_o_KeyOut(picture, picture.size(), Qt::white);
}

} // namespace

// Turns the four corners of the camera picture about its top left corner and takes the extremes.
// The minimums are mostly negative: at 90 degrees x runs from about -h to 0 and y from 0 to about
// w, which gives a box h wide and w high. s_S_TurnPicture needs minX and minY to get back from box
// pixels to these coordinates.
CWndPosition::stDef_RotatedBox CWndPosition::s_S_CalcRotatedBox(double angle) {
    stDef_RotatedBox box;
    const double radians = angle / 180.0 * kPi;
    box.s = std::sin(radians);
    box.c = std::cos(radians);
    const double w = vs_nCameraWidth, h = vs_nCameraHeight;
    const double xs[4] = {0, w * box.c, -h * box.s, w * box.c - h * box.s};
    const double ys[4] = {0, w * box.s, h * box.c, w * box.s + h * box.c};
    box.minX = *std::min_element(xs, xs + 4);
    box.maxX = *std::max_element(xs, xs + 4);
    box.minY = *std::min_element(ys, ys + 4);
    box.maxY = *std::max_element(ys, ys + 4);
    box.width = static_cast<int>(box.maxX - box.minX);
    box.height = static_cast<int>(box.maxY - box.minY);
    return box;
}

// Clockwise angle in degrees from straight up, for an offset whose y grows downwards. (10, -10)
// gives 45, (10, 10) gives 135, (-10, 10) gives 225 and (-10, -10) gives 315. The cases with dy ==
// 0 stand apart because the others divide by y; no offset at all gives 0.
float CWndPosition::s_F_f_PointingAngle(int dx, int dy) {
    const float x = static_cast<float>(dx), y = static_cast<float>(dy);
    if (dx >= 0 && dy < 0)
        return std::atan(x / -y) * kDegreesPerRadian;
    if (dy == 0 && dx > 0)
        return 90.0f;
    if (dx >= 0 && dy > 0)
        return 180.0f - std::atan(x / y) * kDegreesPerRadian;
    if (dx < 0 && dy > 0)
        return 180.0f + std::atan(-x / y) * kDegreesPerRadian;
    if (dy == 0 && dx < 0)
        return 270.0f;
    if (dx < 0 && dy < 0)
        return 360.0f - std::atan(-x / -y) * kDegreesPerRadian;
    return 0.0f;
}

// Works backwards: for each pixel of the box it looks up the picture pixel that lands there, so
// the turned picture gets no holes. `out` is reused while size and format fit, and comes back
// wholly transparent when `picture` is null.
void CWndPosition::s_S_TurnPicture(const QImage& picture, int angle, QImage& out) {
    const stDef_RotatedBox box = s_S_CalcRotatedBox(angle);
    const QSize size(std::max(box.width, 1), std::max(box.height, 1));
    if (out.size() != size || out.format() != QImage::Format_ARGB32_Premultiplied)
        out = QImage(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QImage source = picture.format() == QImage::Format_ARGB32_Premultiplied
                              ? picture
                              : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull())
        return;
    // A u or v of exactly the picture's width or height lies on its far edge: the last pixel.
    const int lastU = std::min(source.width(), int(vs_nCameraWidth)) - 1;
    const int lastV = std::min(source.height(), int(vs_nCameraHeight)) - 1;
    for (int i = 0; i < box.height; ++i) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(i));
        // The half takes the centre of the pixel; minX and minY shift the box back to the turning
        // point at the origin.
        const double y = i + box.minY + 0.5;
        for (int j = 0; j < box.width; ++j) {
            const double x = j + box.minX + 0.5;
            const double u = x * box.c + y * box.s;
            if (u < 0 || u > vs_nCameraWidth)
                continue;
            const double v = y * box.c - x * box.s;
            if (v < 0 || v > vs_nCameraHeight)
                continue;
            const QRgb p = reinterpret_cast<const QRgb*>(
                source.constScanLine(std::min(int(v), lastV)))[std::min(int(u), lastU)];
            // White and fully transparent pixels are left out, so the cleared background shows
            // through there.
            if ((p & RGB_MASK) != 0xFFFFFF && qAlpha(p) != 0)
                row[j] = p;
        }
    }
}

CWndPosition::CWndPosition(QWidget* container) : QWidget(container) {
    setAttribute(Qt::WA_NoSystemBackground);
}

CWndPosition::~CWndPosition() = default;

void CWndPosition::m_S_SetInfo(const stDef_Position& info, bool editable) {
    if (info.nType < 0)
        return;
    m_stInfo = info;
    vm_bEditable = editable;
    m_imgNormal = QImage();
    m_imgSelected = QImage();
    // Drops the turned copy; otherwise m_F_o_Face could go on showing the one made from the
    // previous pictures.
    vm_nTurnedAngle = -1;
    using namespace dud::emap::internal;
    if (m_F_b_IsCamera()) {
        m_imgNormal = keyedWhite(loadBitmap(kBmpCamera));
        m_imgSelected = keyedWhite(loadBitmap(kBmpCameraSelected));
        const stDef_RotatedBox box = s_S_CalcRotatedBox(m_stInfo.nRotate);
        if (QWidget* container = parentWidget())
            container->update(QRect(m_stInfo.nX, m_stInfo.nY, 40, 40));
        // The widget is as large as the turned picture. Only cameras get their geometry here,
        // places keep what they have.
        setGeometry(m_stInfo.nX, m_stInfo.nY, box.width, box.height);
    } else {
        const QImage picture = placePicture(m_stInfo.nLayer);
        // Layers above 3 have no picture: both images stay null and paintEvent draws nothing.
        if (!picture.isNull())
            m_imgNormal = keyedWhite(picture);
        m_imgSelected = m_imgNormal;
    }
    update();
}

void CWndPosition::m_S_SetSelected(bool selected) {
    vm_bSelected = selected;
    update();
}

const QImage& CWndPosition::m_F_o_Face() {
    const QImage& picture = vm_bSelected ? m_imgSelected : m_imgNormal;
    if (!m_F_b_IsCamera() || picture.isNull())
        return picture;
    // One turned picture is kept, valid for one angle and one selection state. A change of either
    // turns the picture anew; plain repaints reuse it.
    if (vm_nTurnedAngle != m_stInfo.nRotate || vm_bTurnedSelected != vm_bSelected) {
        s_S_TurnPicture(picture, m_stInfo.nRotate, m_imgTurned);
        vm_nTurnedAngle = m_stInfo.nRotate;
        vm_bTurnedSelected = vm_bSelected;
    }
    return m_imgTurned;
}

void CWndPosition::paintEvent(QPaintEvent*) {
    const QImage& face = m_F_o_Face();
    if (face.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), face);
}

void CWndPosition::mousePressEvent(QMouseEvent* event) {
    const bool right = event->button() == Qt::RightButton;
    if (event->button() == Qt::LeftButton || right) {
        if (m_stInfo.hItem) {
            // Emitted before the icon selects itself, so a directly connected receiver that clears
            // the selection does not undo this one.
            emit sigClick(m_stInfo.hItem, right && m_F_b_IsCamera() ? 1 : 0);
            m_S_SetSelected(true);
        }
        if (right && parentWidget())
            m_ptPivot = mapTo(parentWidget(), QPoint(0, 0)) + QPoint(width() / 2, height() / 2);
    }
    QWidget::mousePressEvent(event);
}

void CWndPosition::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
}

void CWndPosition::mouseMoveEvent(QMouseEvent* event) {
    if (!vm_bEditable)
        return;
    const QPoint at = event->position().toPoint();
    if (event->buttons() == Qt::LeftButton && parentWidget())
        m_S_Drag(mapTo(parentWidget(), at));
    else if (event->buttons() == Qt::RightButton && m_F_b_IsCamera())
        m_S_Turn(at);
    QWidget::mouseMoveEvent(event);
}

// Centres the icon on `cursor`, given in the container's coordinates. A cursor too near an edge is
// ignored, not clamped: with an icon 40 wide in an area 640 wide, x from 20 to 619 is taken and
// gives nX from 0 to 599.
void CWndPosition::m_S_Drag(QPoint cursor) {
    update();
    const int halfW = width() / 2, halfH = height() / 2;
    const QSize area = parentWidget()->size();
    // The centre never comes closer to an edge than half the icon.
    if (cursor.x() < halfW || cursor.x() >= area.width() - halfW || cursor.y() < halfH ||
        cursor.y() >= area.height() - halfH)
        return;
    m_stInfo.nX = cursor.x() - halfW;
    m_stInfo.nY = cursor.y() - halfH;
    move(m_stInfo.nX, m_stInfo.nY);
    update();
}

void CWndPosition::m_S_Turn(QPoint cursor) {
    const int dx = cursor.x() - width() / 2;
    const int dy = cursor.y() - height() / 2;
    const float pointing = s_F_f_PointingAngle(dx, dy);
    // Small movements are swallowed so that the icon does not tremble: at 90 degrees a pointing
    // angle of 95.9 differs by 5 after truncation and changes nothing, while 96 is taken.
    if (std::abs(static_cast<int>(pointing - static_cast<float>(m_stInfo.nRotate))) > 5)
        m_stInfo.nRotate = static_cast<int>(pointing);
    const stDef_RotatedBox box = s_S_CalcRotatedBox(m_stInfo.nRotate);
    // The box has a new size at the new angle, so the corner is worked out again to keep the
    // centre on the pivot.
    m_stInfo.nX = m_ptPivot.x() - box.width / 2;
    m_stInfo.nY = m_ptPivot.y() - box.height / 2;
    if (QWidget* container = parentWidget())
        container->update(QRect(m_ptPivot - QPoint(32, 25), m_ptPivot + QPoint(32, 25)));
    setGeometry(m_stInfo.nX, m_stInfo.nY, box.width, box.height);
    update();
}

void CWndPosition::mouseDoubleClickEvent(QMouseEvent* event) {
    if (vm_bEditable)
        return;
    if (!m_F_b_IsCamera()) {
        emit sigOpenPlace();
        m_S_SetSelected(false);
    } else if (m_stInfo.hItem) {
        emit sigOpenCamera(m_stInfo.hItem);
    }
    // Not QWidget's: it would press the icon again and undo the selection just made.
    event->accept();
}
