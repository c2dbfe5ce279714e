/*
 * Turns mouse and wheel input on the speed dial into calls on its owner's callbacks, and paints a
 * speed mark from two skin pictures. A left-button release sets the index by angle and applies a
 * change at once, while wheel steps move the index at once but leave the engine to the timer slot.
 * m_nPendingIndex joins the two paths: it holds the index from before a wheel series, or -1 when
 * none waits, and blocks the angle path meanwhile. Wheel changes reach the engine only after
 * m_S_StartWheelTimer has started the timer.
 */
#include "CSpeedBtn.h"

#include "PlayerFolder.h"

#include <oskavel/IniFile.h>
#include <platform/Tick.h>

#include <QFile>

#include <algorithm>
#include <utility>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

using namespace dud::player;

// m_owner is declared before m_nWheelTick, so it is already filled when tick() is called here.
CSpeedBtn::CSpeedBtn(QWidget* parent, Owner owner)
    : MyGUI::CWzpButton(parent), m_owner(std::move(owner)), m_nWheelTick(m_owner.tick()),
      m_pWheelTimer(new QTimer(this)) {
    m_pWheelTimer->setObjectName(QStringLiteral("timer1002"));
    connect(m_pWheelTimer, &QTimer::timeout, this, &CSpeedBtn::m_S_OnWheelTimer);
}

void CSpeedBtn::m_S_StartWheelTimer() { m_pWheelTimer->start(100); }

void CSpeedBtn::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_nPendingIndex != -1)
        return;   // a wheel change waits to be applied
    MyGUI::CWzpButton::mousePressEvent(event);
}

void CSpeedBtn::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_nPendingIndex == -1) {
        const QPoint centre(width() / 2, height() / 2);
        const int angle = int(MyGUI::CWzpBmp::m_F_n_GetAngle(centre, event->position().toPoint()));
        const int before = m_owner.speedIndex();
        m_owner.setByAngle(angle);
        if (m_owner.speedIndex() != before)
            m_owner.applyChange();
    }
    MyGUI::CWzpButton::mouseReleaseEvent(event);
}

void CSpeedBtn::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    const int index = m_owner.speedIndex();
    // A step beyond either end is ignored and does not renew the delay.
    if (delta != 0 && !(delta > 0 && index == vs_nSpeedCount - 1) && !(delta < 0 && index == 0)) {
        // Only the first step of a series records the index, so the timer compares with the speed
        // still in force.
        if (m_nPendingIndex == -1)
            m_nPendingIndex = index;
        m_owner.step(short(delta > 0 ? 1 : -1));
        m_nWheelTick = m_owner.tick();
    }
    event->accept();
}

void CSpeedBtn::m_S_OnWheelTimer() {
    // The delay must be exceeded: at exactly 500 ms the change still waits.
    if (m_nPendingIndex == -1 ||
        dud::platform::tickElapsedMs(m_owner.tick(), m_nWheelTick) <= vs_nWheelDelayMs)
        return;
    // One step up and one back end where they began, so nothing is applied.
    if (m_owner.speedIndex() != m_nPendingIndex)
        m_owner.applyChange();
    m_nPendingIndex = -1;
}

CSpeedWnd::CSpeedWnd(QWidget* parent) : QWidget(parent) {}

bool CSpeedWnd::Create(const QRect& rect, int index) {
    setObjectName(QStringLiteral("speedwnd%1").arg(index));
    const dud::oskavel::IniFile skin(playerFolder() + "/skin_pb/skin.ini");
    const std::string key = "speedwnd" + std::to_string(index);
    auto load = [&](MyGUI::CPicture& picture, const std::string& name) {
        std::string path = skin.value("Main", key + name, "skin_pb\\1.bmp");
        std::replace(path.begin(), path.end(), '\\', '/');
        const QString file = QString::fromStdString(playerFolder() + "/" + path);
        // A missing mark leaves the mark without a size rather than a box per mark.
        if (QFile::exists(file))
            picture.Load(file, true);
    };
    load(m_Normal, "_1");
    load(m_Selected, "_2");
    // The size comes from the normal picture, so it must be loaded first.
    setGeometry(rect.left(), rect.top(), m_Normal.m_Width, m_Normal.m_Height);
    show();
    return true;
}

void CSpeedWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    (m_bSelected ? m_Selected : m_Normal).Show(&painter, rect());
}
