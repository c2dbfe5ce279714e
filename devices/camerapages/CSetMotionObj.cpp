/*
 * Holds the motion windows of one camera and paints them into an off-screen image that paintEvent
 * copies to the screen. m_S_ShowList rebuilds the window array through m_F_p_InitMotionWnd, which
 * also sizes the shared trigger table and restarts the paint timer. From then on each timer tick
 * redraws the image, so a flag set on a window shows at the next tick without a repaint call. A
 * press travels the other way, as a signal carrying the window's index.
 */
#include "CSetMotionObj.h"

#include "CMotionWnd.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

using dud::devices::MotionTriggers;
using dud::devices::MotionWindowList;

CSetMotionObj::CSetMotionObj(QWidget* parent)
    : QWidget(parent), m_pTriggers(std::make_shared<MotionTriggers>()) {
    // Qt no longer clears the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_imgPicture = QImage(kInitialWidth, kInitialHeight, QImage::Format_RGB32);
    m_imgPicture.fill(Qt::black);
}

CSetMotionObj::~CSetMotionObj() {
    m_S_KillPaintTimer();
    // The windows go before the widget's own children list would take them.
    m_arrMotionWnd.clear();
}

bool CSetMotionObj::m_F_b_CreateWnd(QWidget* editor) {
    if (!editor)
        return false;
    setParent(editor);
    setGeometry(kLeft, kTop, kInitialWidth, kInitialHeight);
    show();
    return true;
}

QWidget* CSetMotionObj::m_F_p_InitMotionWnd(int32_t camera, int32_t count) {
    // The old timer has to end before a new one starts: startTimer would overwrite its id and
    // leave it running.
    m_S_KillPaintTimer();
    m_arrMotionWnd.clear();
    m_nCamIndex = -1;
    m_pTriggers->reset(0);
    if (!parentWidget())
        return nullptr;
    if (camera < 0) {
        m_S_DrawPicture();
        return nullptr;
    }
    m_nCamIndex = camera;
    const int32_t n = std::clamp(count, 0, dud::devices::kMaxMotionWindows);
    m_arrMotionWnd.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        m_arrMotionWnd.push_back(std::make_unique<CMotionWnd>());
    m_pTriggers->reset(n);
    m_S_StartPaintTimer(kFirstPaintMs);
    return this;
}

void CSetMotionObj::m_S_ShowList(int32_t camera, const MotionWindowList& list) {
    if (!m_F_p_InitMotionWnd(camera, list.maxMotionWnd))
        return;
    resize(list.motionWndW, list.motionWndH);
    setVisible(list.showsPicture());
    // With 5 listed windows and a maximum of 3, only 3 are created; with 2 listed, the third
    // object stays without a window.
    const int32_t shown = std::min<int32_t>(m_F_n_GetCount(), int32_t(list.windows.size()));
    for (int32_t i = 0; i < shown; ++i) {
        const auto& w = list.windows[size_t(i)];
        m_arrMotionWnd[size_t(i)]->m_F_b_CreateWnd(CMotionWnd::s_F_r_FromEdges(w.left, w.top, w.right, w.bottom),
                                                   this, i);
    }
}

void CSetMotionObj::m_S_DrawPicture() {
    // A widget of size 0 still gets a 1 x 1 image, since QPainter cannot draw on a null one.
    if (m_imgPicture.size() != size())
        m_imgPicture = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    m_imgPicture.fill(Qt::black);
    {
        QPainter painter(&m_imgPicture);
        for (const auto& wnd : m_arrMotionWnd)
            if (wnd->m_F_b_HasWnd())
                wnd->m_S_DrawWnd(painter);
    }
    update();
}

void CSetMotionObj::m_S_SetChecked(int32_t index, bool checked) {
    if (CMotionWnd* wnd = m_F_p_GetMotionWnd(index))
        wnd->m_bChecked = checked;
}

void CSetMotionObj::m_S_SetSelected(int32_t index, bool selected) {
    if (CMotionWnd* wnd = m_F_p_GetMotionWnd(index))
        wnd->m_bSelected = selected;
}

void CSetMotionObj::m_S_ClearSelected() {
    for (const auto& wnd : m_arrMotionWnd)
        wnd->m_bSelected = false;
}

CMotionWnd* CSetMotionObj::m_F_p_GetMotionWnd(int32_t index) const {
    if (index < 0 || index >= m_F_n_GetCount())
        return nullptr;
    return m_arrMotionWnd[size_t(index)].get();
}

void CSetMotionObj::OnMotionWndPressed(int index) {
    if (index == -1)
        return;
    m_nClickedIndex = index;
    emit motionWndSelected(index);
}

void CSetMotionObj::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, m_imgPicture);
}

void CSetMotionObj::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_nPaintTimer)
        return;
    // Restarting turns the first 10 ms into 200 ms and counts the pause from the end of the
    // drawing.
    m_S_KillPaintTimer();
    m_S_DrawPicture();
    m_S_StartPaintTimer(kPaintMs);
}

void CSetMotionObj::m_S_StartPaintTimer(int ms) {
    m_nPaintTimer = startTimer(ms);
}

void CSetMotionObj::m_S_KillPaintTimer() {
    if (m_nPaintTimer != 0)
        killTimer(m_nPaintTimer);
    m_nPaintTimer = 0;
}
