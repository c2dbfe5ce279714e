/*
 * Shows one playback channel in a pane and turns mouse, wheel, keys and the context menu into
 * zooming, panning, fisheye steps, pane swaps, searches and layout changes. m_S_SetChannel binds
 * the view to a slot's records and forces a redraw; the drawing thread then reads the source part,
 * pane size and drawable flag, and m_S_PaintNewFrame or paintEvent puts the picture on screen. The
 * source part and pane size are shared between the threads under m_csSource, the flags and picture
 * pointer are atomic. The selected view, the drag flag and the last drag target are static, shared
 * by all views.
 */
#include "CPBWndView.h"

#include "CPBRender.h"
#include "CPBWndCtrl.h"
#include <common/GridGeometry.h>

#include <fennick/SmartSearch.h>
#include <platform/Tick.h>
#include <quessen/Quessen.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>

#include <QAction>
#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

#include <cstdio>
#include <cstring>

namespace MyLib {

namespace {

// The hot spot, in pixels, for cursors loaded from resources; the Qt shapes used as a fallback
// bring their own.
constexpr int kCursorHotX = 16;
constexpr int kCursorHotY = 9;
constexpr int kControlIdBase = 1000;
// An item that keeps its normal look but does nothing when chosen.
constexpr const char* kInertProperty = "dudInert";

uint32_t systemTick() { return dud::platform::tickCountMs(); }

// An empty source stands for the whole picture: callers pass RECT{} and m_F_SyncSource fills in
// the real size.
bool emptyRect(const RECT& r) { return r.width() <= 0 || r.height() <= 0; }

// Looks for a resource picture named after the id, and falls back to the nearest Qt shape when
// there is none.
QCursor cursorFor(int id) {
    const QPixmap picture(QStringLiteral(":/cursor/%1").arg(id));
    if (!picture.isNull())
        return QCursor(picture, kCursorHotX, kCursorHotY);
    switch (id) {
    case CPBWndView::kCursorGrab: return QCursor(Qt::ClosedHandCursor);
    case CPBWndView::kCursorHand: return QCursor(Qt::OpenHandCursor);
    default: return QCursor(Qt::SizeAllCursor);
    }
}

// The overlay text of a text record (the record is written by another party: bounded read).
std::string overlayText(const TEXT_S* text) {
    // strnlen stops at the end of the field, so a text without a terminator is cut there; no
    // record gives an empty string.
    return text ? std::string(text->Text, strnlen(text->Text, sizeof text->Text)) : std::string();
}

} // namespace

// The selected view has the red frame and is the source of a pane swap. Like s_pDragHover it is a
// plain pointer, which the destructor has to clear.
CPBWndView* CPBWndView::s_pSelected = nullptr;
CPBWndView* CPBWndView::s_pDragHover = nullptr;
bool CPBWndView::s_bDrag = false;
// Pan timing reads the clock through this pointer, so another tick source can be put in its place.
uint32_t (*CPBWndView::vs_pfnTick)() = &systemTick;

CPBWndView::CPBWndView() {
    // Qt does not clear the background for this widget, so paintEvent has to cover all exposed
    // pixels itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events then arrive without a pressed button too, which the hover state and its cursor
    // need.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

CPBWndView::~CPBWndView() {
    if (s_pSelected == this)
        s_pSelected = nullptr;
    if (s_pDragHover == this)
        s_pDragHover = nullptr;
    m_bDrawable.store(false);
    m_pRender.reset();
    m_nChannel = -1;
}

// Reparenting hides a widget, so show() follows setParent. The renderer is made only after that,
// which is why the paint code checks m_pRender. Index 7 gives the name PBView007 and controlId
// 1007.
bool CPBWndView::m_F_b_Create(RECT rect, CPBWndCtrl* grid, int index, CEnvObj* env, CPBGridHost* main) {
    char name[32];
    std::snprintf(name, sizeof name, "PBView%03d", index);
    setObjectName(QString::fromLatin1(name));
    setProperty("controlId", kControlIdBase + index);
    setParent(grid);
    setGeometry(rect.left, rect.top, rect.width(), rect.height());
    show();
    m_pGrid = grid;
    m_pMain = main;
    m_nIndex = index;
    m_pEnv = env;
    m_pSystem = env ? env->m_F_p_GetShmSystem() : nullptr;
    m_pRender = std::make_unique<CPBRender>(env);
    updateDrawable();
    return true;
}

// Rebinds the view to a slot; -1 detaches it and removes the text windows. The caller's zoom and
// source replace the old ones, so a swap or a reapplied layout can carry them over.
void CPBWndView::m_S_SetChannel(int slot, bool zoom, RECT source) {
    m_nChannel = slot;
    m_bZoom = zoom;
    {
        std::lock_guard lock(m_csSource);
        m_rcSource = source;
    }
    // The old picture is withdrawn before the renderer changes slots, and the new one is published
    // only once the text record and source are in place.
    m_pPicture.store(nullptr);
    m_pRender->m_S_SetChannel(slot);
    if (slot == -1) {
        m_bForceDraw.store(true);
        m_pRender->m_S_DestroyOSD();
        return;
    }
    VIDEO_D_S* picture = m_pEnv ? m_pEnv->m_F_p_GetPBVideoDec(slot, false) : nullptr;
    m_pText = m_pEnv ? m_pEnv->m_F_p_GetPBShmCamText(slot, false) : nullptr;
    if (picture && !emptyRect(source)) {
        // The next draw pass keeps this source for the picture's current size.
        std::lock_guard lock(m_csSource);
        dud::common::PictureHead head;
        dud::sarnoth::pictureHead(picture, head);
        // With other numbers here m_F_SyncSource would see a changed size and replace the zoomed
        // part with the whole picture.
        m_nPictureWidth = head.header.biWidth;
        // A negative biHeight marks a bitmap stored top row first; the height is its magnitude.
        m_nPictureHeight = std::abs(head.header.biHeight);
    }
    m_pPicture.store(picture);
    updateCursor();
    if (picture)
        m_pRender->m_S_CreateOSD(this);
    else
        m_pRender->m_S_DestroyOSD();
    // The force is set after the picture is published, so the pass that takes it finds the new
    // picture. Without it a slot whose frame time equals the last one noted would not be painted.
    m_bForceDraw.store(true);
}

// Copies the four edges under the lock, so a pan or zoom step is never seen half done.
RECT CPBWndView::m_F_GetSource() const {
    std::lock_guard lock(m_csSource);
    return m_rcSource;
}

void CPBWndView::m_S_SetSource(RECT source) {
    std::lock_guard lock(m_csSource);
    m_rcSource = source;
}

// Called by the drawing pass with the size of the current picture. A changed size resets the
// source to the whole picture, as the old part was measured in other pixels: after 704 x 576, a
// 1920 x 1080 picture gives 0, 0, 1920, 1080. An empty source is filled in the same way.
RECT CPBWndView::m_F_SyncSource(int pictureWidth, int pictureHeight) {
    std::lock_guard lock(m_csSource);
    if (pictureWidth != m_nPictureWidth || pictureHeight != m_nPictureHeight) {
        m_nPictureWidth = pictureWidth;
        m_nPictureHeight = pictureHeight;
        m_rcSource = RECT{0, 0, pictureWidth, pictureHeight};
    }
    if (emptyRect(m_rcSource))
        m_rcSource = RECT{0, 0, pictureWidth, pictureHeight};
    return m_rcSource;
}

// The view without its border: a 320 x 240 view leaves 318 x 238 pixels, starting at 1, 1.
QRect CPBWndView::pictureArea() const {
    const int b = CPBRender::kPaneBorder;
    return rect().adjusted(b, b, -b, -b);
}

// True only for the first call since m_S_PaintNewFrame last cleared the flag, so a slow GUI thread
// has at most one such paint waiting per view.
bool CPBWndView::m_F_b_QueueNewFrame() { return !m_bPaintQueued.exchange(true); }

void CPBWndView::m_S_PaintNewFrame() {
    // Cleared before the painting, so a frame that becomes ready meanwhile can queue the next
    // call.
    m_bPaintQueued.store(false);
    // On the OpenGL path the picture goes to its surface without a paint of the view, which would
    // compose the window twice (the view, then the surface it updates).
    if (m_pRender && m_pRender->m_S_ShowNewFrame(this, m_F_GetSource())) {
        // The texts follow the frame, as the paint has them do.
        if (m_pPicture.load())
            m_pRender->m_S_ShowOSD(this, false, overlayText(m_pText).c_str());
        return;
    }
    // Only the picture changed: the frame around it stays as painted.
    update(pictureArea());
}

// Keeps copies of the widget's size and visibility for the drawing thread, which must not ask the
// widget itself. The resize, show and hide events all lead here.
void CPBWndView::updateDrawable() {
    {
        std::lock_guard lock(m_csSource);
        m_oPaneSize = size();
    }
    m_bDrawable.store(isVisible() && width() > 0 && height() > 0);
}

QSize CPBWndView::m_F_GetPaneSize() const {
    std::lock_guard lock(m_csSource);
    return m_oPaneSize;
}
void CPBWndView::resizeEvent(QResizeEvent*) { updateDrawable(); }
void CPBWndView::showEvent(QShowEvent*) { updateDrawable(); }
void CPBWndView::hideEvent(QHideEvent*) { updateDrawable(); }

void CPBWndView::paintEvent(QPaintEvent* event) {
    // A new frame repaints inside the frame only, where the renderer paints the picture and, when
    // its place changed, the black around it; anything wider is painted whole.
    if (!pictureArea().contains(event->rect())) {
        // This painter ends with its block, which leaves the widget free for the renderer and the
        // text overlays; Qt allows one active painter on a widget at a time.
        QPainter painter(this);
        // Red for the selected view wins over green, which marks the view a drag is passing over;
        // the others are white.
        QColor frame(255, 255, 255);
        if (s_pSelected == this)
            frame = QColor(255, 0, 0);
        else if (s_bDrag && m_bHover)
            frame = QColor(0, 255, 0);
        painter.fillRect(rect(), Qt::black);
        painter.setPen(frame);
        // A one-pixel pen draws the right and bottom lines just outside the given rectangle, so it
        // is made one smaller to keep them in the view.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (!m_pRender)
        return;
    // The picture is painted here, so this paint is the redraw the drawing pass would force.
    m_pRender->m_S_Paint(this, m_F_GetSource(), event->rect());
    // The texts follow the painted frame; redrawing them unasked would repaint this view again,
    // endlessly.
    if (m_pPicture.load())
        m_pRender->m_S_ShowOSD(this, false, overlayText(m_pText).c_str());
    // Painted here with the picture: text windows recomposed over it would double the paints.
    MyLib::clsTWnd::s_S_PaintOverlays(this, event->region());
}

// Makes this view the selected one: it takes the focus, the sound and the play record of its
// channel. The paints requested here run later, so they already see the new s_pSelected and both
// frames come out right.
void CPBWndView::activate() {
    setFocus();
    update();
    if (m_pSystem)
        dud::sarnoth::setAudioSlot(*m_pSystem, m_nChannel);
    m_pPlayInfo = m_pEnv && m_nChannel >= 0 ? m_pEnv->m_F_p_GetPBShmCamInfo(m_nChannel, false) : nullptr;
    if (s_pSelected && s_pSelected != this)
        s_pSelected->update();
    s_pSelected = this;
}

// While zoomed or turning a fisheye picture the view keeps the mouse to itself; otherwise a drag
// means moving the channel to another pane.
bool CPBWndView::capturing() const { return m_bZoom || m_bFisheyeDrag; }

// childAt gives the deepest widget at the point, which can be a child lying on a view, so the
// search climbs its parents until it meets a view. Null between or outside the panes.
CPBWndView* CPBWndView::viewAt(QPoint global) const {
    QWidget* grid = parentWidget();
    if (!grid)
        return nullptr;
    for (QWidget* w = grid->childAt(grid->mapFromGlobal(global)); w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<CPBWndView*>(w))
            return view;
        if (w == grid)
            break;
    }
    return nullptr;
}

void CPBWndView::mousePressEvent(QMouseEvent* event) {
    // Activation comes first for any button: leftDown and the cursor rules depend on this view
    // being selected and on its play record.
    activate();
    if (event->button() == Qt::LeftButton) {
        leftDown(event->position().toPoint());
    } else if (event->button() == Qt::RightButton) {
        if (QMenu* menu = m_F_p_BuildMenu()) {
            // exec waits until the menu closes and gives null when nothing was chosen. Items
            // marked inert look normal but are dropped here.
            if (QAction* chosen = menu->exec(event->globalPosition().toPoint())) {
                if (!chosen->property(kInertProperty).toBool())
                    m_S_OnCommand(chosen->data().toInt());
            }
        }
    }
}

// Starts a drag whose meaning is settled by the view's state: panning when zoomed, turning when
// the play record has a fisheye mode, otherwise a possible swap. The tick and point are the base
// for the first pan step.
void CPBWndView::leftDown(QPoint point) {
    s_bDrag = true;
    m_nPanTick = vs_pfnTick();
    m_ptLast = point;
    if (m_bZoom) {
        updateCursor();
    } else {
        update();
    }
    if (m_pPlayInfo && m_pPlayInfo->Fisheye.mode != 0 && !m_bZoom) {
        m_ptFisheyeLast = point;
        m_bFisheyeDrag = true;
        updateCursor();
    }
}

void CPBWndView::mouseMoveEvent(QMouseEvent* event) {
    // Without a capture the view under the mouse gets the moves, as drag and drop needs.
    if (s_bDrag && (event->buttons() & Qt::LeftButton) && !capturing()) {
        // Qt keeps sending moves to the view that was pressed, so the view really under the
        // pointer is looked up and given the move in its own coordinates.
        CPBWndView* target = viewAt(event->globalPosition().toPoint());
        // The view the drag passed over last gets no leave event of its own.
        if (s_pDragHover && s_pDragHover != target)
            s_pDragHover->mouseLeft();
        s_pDragHover = target != this ? target : nullptr;
        if (target && target != this) {
            if (m_bHover)
                mouseLeft();
            target->hoverMove(target->mapFromGlobal(event->globalPosition().toPoint()));
            return;
        }
    }
    hoverMove(event->position().toPoint());
}

// Handles a move over this view, whether its own or handed on by the view where the drag began. It
// marks the hover, pans a zoomed picture and turns a fisheye one.
void CPBWndView::hoverMove(QPoint point) {
    const bool leftDownNow = QGuiApplication::mouseButtons() & Qt::LeftButton;
    if (!m_bHover) {
        m_bHover = true;
        updateCursor();
        if (leftDownNow || s_bDrag)
            update();
    }
    VIDEO_D_S* picture = m_pPicture.load();
    if (picture && s_bDrag && m_bZoom && s_pSelected == this) {
        const uint32_t now = vs_pfnTick();
        // Pan steps are kept at least kPanIntervalMs apart. m_ptLast moves only with a step, so
        // the distance of skipped events is added to the next one.
        if (dud::platform::tickElapsedMs(now, m_nPanTick) > kPanIntervalMs) {
            {
                std::lock_guard lock(m_csSource);
                // The picture follows the pointer: moving from x 100 to 110 shifts the source by
                // -10. Opposite edges shift alike, so its size stays, and holdInside then corrects
                // it against the picture's size.
                m_rcSource.left += m_ptLast.x() - point.x();
                m_rcSource.right += m_ptLast.x() - point.x();
                m_rcSource.top += m_ptLast.y() - point.y();
                m_rcSource.bottom += m_ptLast.y() - point.y();
                dud::common::PictureHead head;
                if (dud::sarnoth::pictureHead(picture, head) == dud::common::PictureRead::Whole)
                    dud::common::holdInside(m_rcSource, head.header.biWidth, std::abs(head.header.biHeight));
            }
            m_nPanTick = now;
            m_ptLast = point;
            update();
        }
    }
    if (m_bFisheyeDrag && !m_bZoom && m_pPlayInfo) {
        // The step is the distance since the last event, not a running total: from x 100 to 90 it
        // is 10 times kFisheyePanFactor.
        m_pPlayInfo->Fisheye.panStepX = (m_ptFisheyeLast.x() - point.x()) * kFisheyePanFactor;
        m_pPlayInfo->Fisheye.panStepY = (m_ptFisheyeLast.y() - point.y()) * kFisheyePanFactor;
        m_ptFisheyeLast = point;
    }
}

void CPBWndView::leaveEvent(QEvent*) { mouseLeft(); }

// Also called directly for a view the drag has passed, because Qt sends that view no leave event.
void CPBWndView::mouseLeft() {
    m_bHover = false;
    if ((m_bZoom && s_pSelected == this) || (QGuiApplication::mouseButtons() & Qt::LeftButton))
        update();
    endFisheyeDrag();
}

void CPBWndView::endFisheyeDrag() {
    if (!m_bFisheyeDrag)
        return;
    m_bFisheyeDrag = false;
    updateCursor();
}

void CPBWndView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The release arrives at the view that was pressed; unless that view keeps the mouse, it
    // counts for the view under the pointer. Released outside all views, it stays here and swaps
    // nothing.
    CPBWndView* target = this;
    if (!capturing()) {
        if (CPBWndView* under = viewAt(event->globalPosition().toPoint()))
            target = under;
    }
    if (target != this)
        endFisheyeDrag();
    s_pDragHover = nullptr;
    target->leftUp();
}

// Ends a drag at the view it was dropped on. If another view was selected and is not zoomed, the
// two swap channels, and the selection moves here first, so it stays with the dragged channel:
// channel 0 dropped on pane 3 is selected there.
void CPBWndView::leftUp() {
    CPBWndView* former = s_pSelected;
    if (former && former != this && !former->m_bZoom && s_bDrag) {
        s_pSelected = this;
        if (m_pGrid)
            m_pGrid->m_S_SwapView(this, former);
    }
    s_bDrag = false;
    if (m_bZoom)
        updateCursor();
    else
        update();
    endFisheyeDrag();
}

void CPBWndView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pGrid)
        return;
    // A double click is no drag: the release that follows must not swap panes.
    s_bDrag = false;
    // Layout 0 has a single pane. From layout 3 a double click on channel 5 puts 5 into that pane
    // and enlarges it; m_nPreLayout is then 3, and the next double click leads back.
    if (m_pGrid->m_F_n_GetCurLayout() != 0) {
        m_pGrid->m_F_r_Order(0, 0) = m_nChannel;
        m_pGrid->m_S_SetLayout(0);
    } else {
        m_pGrid->m_S_SetLayout(m_pGrid->m_F_n_GetPreLayout());
    }
}

void CPBWndView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_pMain) {
        m_pMain->m_S_SetFullScreen(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

// A view that loses the focus ends the drag, so a later release swaps no panes.
void CPBWndView::focusOutEvent(QFocusEvent*) {
    update();
    s_bDrag = false;
}

// The wheel zooms the picture or steps the fisheye view, never both, since the second needs zoom
// to be off. The event is always accepted, so it does not go on to the parent.
void CPBWndView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    const QPoint client = event->position().toPoint();
    if (m_bZoom && rect().contains(client))
        zoomAt(client, delta > 0);
    if (m_pPlayInfo && m_pPlayInfo->Fisheye.mode != 0 && !m_bZoom)
        m_pPlayInfo->Fisheye.zoomStep = delta > 0 ? kFisheyeZoomStep : -kFisheyeZoomStep;
    event->accept();
}

void CPBWndView::zoomAt(QPoint client, bool in) {
    dud::common::PictureHead head;
    // A picture being rewritten has no reliable size, so this wheel step is dropped.
    if (dud::sarnoth::pictureHead(m_pPicture.load(), head) != dud::common::PictureRead::Whole)
        return;
    dud::common::ZoomFrame frame;
    frame.pictureWidth = head.header.biWidth;
    frame.pictureHeight = std::abs(head.header.biHeight);
    frame.clientWidth = width();
    frame.clientHeight = height();
    frame.step = m_pSystem && m_pSystem->ViewByScale != 0 ? dud::common::ZoomStep::ClientTenth
                                                         : dud::common::ZoomStep::PictureFortieth;
    bool repaint = false;
    {
        std::lock_guard lock(m_csSource);
        if (emptyRect(m_rcSource))
            m_rcSource = RECT{0, 0, frame.pictureWidth, frame.pictureHeight};
        // Zooming in is given the pointer's place, zooming out is not; the view is painted again
        // only when the call reports a change.
        repaint = in ? dud::common::zoomIn(m_rcSource, frame, client.x(), client.y())
                     : dud::common::zoomOut(m_rcSource, frame);
    }
    if (repaint)
        update();
}

// Has to be called after a change of zoom, drag or selection. Only the selected view gets a
// special cursor, and zoom goes before fisheye; the drag flag chooses between the open and the
// grabbing form.
void CPBWndView::updateCursor() {
    int id = kCursorArrow;
    if (m_bZoom) {
        if (s_pSelected == this)
            id = s_bDrag ? kCursorGrab : kCursorHand;
    } else if (s_pSelected == this && m_pPlayInfo && m_pPlayInfo->Fisheye.mode != 0) {
        id = s_bDrag ? kCursorFisheyeGrab : kCursorFisheye;
    }
    m_nCursor = id;
    if (id == kCursorArrow) {
        setCursor(Qt::ArrowCursor);
    } else {
        setCursor(cursorFor(id));
        update();
    }
}

// A missing engine or a detached view counts as having no data, which makes the picture items of
// the menu inert.
bool CPBWndView::noData() const {
    CPlayBack* engine = m_pMain ? m_pMain->m_F_p_GetPlayBack() : nullptr;
    return !engine || m_nChannel < 0 || engine->m_F_b_NoData(m_nChannel);
}

// Stays 0 without an engine or channel.
int64_t CPBWndView::selectedFileEnd() const {
    int64_t end = 0;
    CPlayBack* engine = m_pMain ? m_pMain->m_F_p_GetPlayBack() : nullptr;
    if (engine && m_nChannel >= 0)
        engine->m_S_GetSelFileTime(m_nChannel, nullptr, &end);
    return end;
}

QString CPBWndView::menuText(const char* key, int id) const {
    std::string text;
    if (m_pEnv && m_pEnv->m_F_b_IsLangXmlOpen())
        m_pEnv->m_F_n_LoadString(key, text, "");
    // A language document without the key still gets the numbered text rather than a blank item.
    if (text.empty() && m_pEnv)
        m_pEnv->m_F_n_LoadString(id, text, nullptr, nullptr);
    return QString::fromStdString(text);
}

// Builds the menu afresh for each click from the current state. The view owns it, so the returned
// pointer holds until the next call or the view's end. Each action carries its command id as data
// for m_S_OnCommand.
QMenu* CPBWndView::m_F_p_BuildMenu() {
    m_pMenu = std::make_unique<QMenu>();
    QMenu* menu = m_pMenu.get();
    const int64_t end = selectedFileEnd();
    auto add = [&](QMenu* into, const QString& text, int id, bool inert, bool checked) {
        QAction* action = into->addAction(text);
        action->setData(id);
        action->setProperty(kInertProperty, inert);
        if (checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        return action;
    };
    const int playCount = m_pSystem ? m_pSystem->PlayCount : 0;
    if (playCount > 0) {
        QMenu* channels = menu->addMenu(menuText("SHOW_PB_CAM", 2123));
        // The cap keeps channel ids within their own command range; CAM001 has id kCmdChannelFirst
        // and stands for channel 0.
        const int n = std::min(playCount, kCmdChannelLast - kCmdChannelFirst + 1);
        for (int i = 0; i < n; ++i)
            add(channels, QString::asprintf("CAM%03d", i + 1), kCmdChannelFirst + i, false, i == m_nChannel);
    }
    if (m_nChannel >= 0)
        add(menu, menuText("DELETE_CAM", 2124), kCmdDelete, false, false);
    if (const VIDEO_D_S* picture = m_pPicture.load()) {
        const bool none = noData();
        // With the picture at the end of the selected file both searches have nothing left to look
        // through and become inert.
        const bool atEnd = int64_t(dud::sarnoth::pictureTime(*picture)) == end;
        add(menu, menuText("DigitalZoom", 2121), kCmdZoom, none, m_bZoom);
        add(menu, menuText("Snapshot", 2125), kCmdSnapshot, none, false);
        add(menu, menuText("MotionSearch", 2190), kCmdMotionSearch, atEnd || none, false);
        add(menu, menuText("SequentialSearch", 2277), kCmdSequentialSearch, atEnd || none, false);
    }
    add(menu, menuText("FullScreen", 2102), kCmdFullScreen, false, m_pMain && m_pMain->m_F_b_IsFullScreen());
    // The flag is compared with the character '0', not the number; without a system record the
    // item stays active.
    add(menu, menuText("ResetDIVDefault", 2167), kCmdResetOrder, m_pSystem && m_pSystem->ResetLayoutAllowed == '0',
        false);
    return menu;
}

void CPBWndView::m_S_OnCommand(int id) {
    switch (id) {
    case kCmdZoom:
        // Only the mode flips; the part of the picture held in m_rcSource stays as it is.
        m_bZoom = !m_bZoom;
        updateCursor();
        return;
    case kCmdDelete:
        m_S_SetChannel(-1, false, RECT{});
        return;
    case kCmdSnapshot:
        // The snapshot wants the channel moved up by kPlaySlotBase, while m_S_SetChannel takes it
        // bare.
        gLib_S_SnapshotOne(m_pEnv, m_nChannel + dud::quessen::kPlaySlotBase, m_pSystem ? &m_pSystem->TimeZone : nullptr);
        return;
    case kCmdFullScreen:
        if (m_pMain)
            m_pMain->m_S_SetFullScreen(!m_pMain->m_F_b_IsFullScreen());
        return;
    case kCmdMotionSearch:
        m_S_MotionSearch();
        return;
    case kCmdSequentialSearch:
        m_S_SequentialSearch();
        return;
    case kCmdResetOrder:
        if (m_pGrid) {
            // The first call resets the tables of all layouts, the second brings the views in line
            // with them.
            m_pGrid->m_S_ResetViewOrder();
            m_pGrid->m_S_SetLayout(-1);
        }
        return;
    default:
        break;
    }
    // The chosen channel also goes into the current layout's order, since the next m_S_SetLayout
    // binds the views from there.
    if (id >= kCmdChannelFirst && id <= kCmdChannelLast) {
        const int channel = id - kCmdChannelFirst;
        m_S_SetChannel(channel, false, RECT{});
        if (m_pGrid)
            m_pGrid->m_F_r_Order(m_pGrid->m_F_n_GetCurLayout(), m_nIndex) = channel;
    }
}

// Pauses the playback and fills the engine's search record from the shown picture. This happens
// before the search opens, because s_F_n_SearchCallback reads the start, found and current times
// from it.
void CPBWndView::m_S_MotionSearch() {
    const VIDEO_D_S* picture = m_pPicture.load();
    if (!picture || !m_pMain)
        return;
    m_pMain->m_S_PauseCommand();
    CPlayBack::struct_MOTION_SEARCH* search = m_pMain->m_F_p_MotionSearch();
    if (!search)
        return;
    search->slot = m_nChannel;
    search->stepFirst = false;
    search->start = dud::sarnoth::pictureTime(*picture);
    search->current = 0;
    search->found = 0;
    gLib_S_MotionSearch(m_pEnv, this, &CPBWndView::s_F_n_SearchCallback, m_pSystem ? &m_pSystem->TimeZone : nullptr);
}

// Searches from the time of the shown picture to the end of the selected file and jumps to the
// result; 0 means there is nothing to jump to.
void CPBWndView::m_S_SequentialSearch() {
    const VIDEO_D_S* picture = m_pPicture.load();
    if (!picture || !m_pMain)
        return;
    m_pMain->m_S_PauseCommand();
    CPlayBack* engine = m_pMain->m_F_p_GetPlayBack();
    if (!engine)
        return;
    int64_t end = 0;
    engine->m_S_GetSelFileTime(m_nChannel, nullptr, &end);
    const int camera = engine->m_F_n_GetCamID(m_nChannel);
    const SearchTime found =
        gLib_F_n_SequentialSearch(m_pEnv, camera, dud::sarnoth::pictureTime(*picture), SearchTime(end), this,
                                  &CPBWndView::s_F_n_SearchCallback, m_pSystem ? &m_pSystem->TimeZone : nullptr);
    if (found != 0)
        engine->m_S_SetPlayTime(found, true);
}

// Both searches report here, with the view that started them as `owner`. Kind 0 asks the engine
// for data through the handle, kind 1 carries the dialog's events; other kinds, or a view without
// an engine, do nothing.
int CPBWndView::s_F_n_SearchCallback(void* owner, int kind, void* handle, int event) {
    auto* view = static_cast<CPBWndView*>(owner);
    CPlayBack* engine = view && view->m_pMain ? view->m_pMain->m_F_p_GetPlayBack() : nullptr;
    if (!engine)
        return 0;
    if (kind == 0) {
        engine->m_S_GetFastSeachGOP(handle);
        return 0;
    }
    if (kind != 1)
        return 0;
    CPlayBack::struct_MOTION_SEARCH* search = view->m_pMain->m_F_p_MotionSearch();
    if (!search)
        return 0;
    auto pauseAndJump = [engine](uint64_t time) {
        engine->m_S_SetControl(CPlayBack::PBC_PAUSE, nullptr);
        engine->m_S_SetPlayTime(time, true);
    };
    switch (event) {
    case 0:
        // The live picture can change while it is read, so the search gets a copy, and only a
        // whole one. The copy lasts until the end of this block.
        if (VIDEO_D_S* picture = view->m_pPicture.load()) {
            dud::common::PictureCopy copy;
            if (dud::common::copyPicture(dud::sarnoth::livePicture(*picture), copy) == dud::common::PictureRead::Whole)
                gLib_S_SetImage(handle, copy.header, copy.pixels.data(), copy.frameTime, true);
        }
        break;
    case 1: pauseAndJump(search->found); break;
    case 2: pauseAndJump(search->start); break;
    case 3:
        // The record is completed first, as the engine receives it with the motion command.
        search->stepFirst = gLib_F_b_Find(handle);
        search->dialog = handle;
        engine->m_S_SetControl(CPlayBack::PBC_MOTION, search);
        break;
    case 4: pauseAndJump(search->current); break;
    case 5:
        // Pauses and jumps like pauseAndJump, but also takes `current` back to the start before
        // the jump.
        engine->m_S_SetControl(CPlayBack::PBC_PAUSE, nullptr);
        search->current = search->start;
        engine->m_S_SetPlayTime(search->start, true);
        break;
    default: break;
    }
    return 0;
}

} // namespace MyLib
