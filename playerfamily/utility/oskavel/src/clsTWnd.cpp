/*
 * Shows outlined text over a host widget. New text is split into lines and measured, place() turns
 * the measure into a window area, and draw() renders a picture of that size for the overlay
 * window. The picture reaches the screen either through the window's own paint or through
 * s_S_PaintOverlays(), which the host calls while painting itself; the window's updates flag tells
 * which of the two is in force. In the second mode, each change of picture, place or visibility
 * must ask the host for a repaint. The plate window at the end is simpler: it is opaque, holds one
 * line and paints itself.
 */
#include <oskavel/clsTWnd.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <utility>

namespace dud::oskavel::internal {

// Red is in the lowest byte: 0x0000FF gives (255, 0, 0).
QColor fromColorRef(MyLib::COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Draws `lines` at (x, y + 16 i): each first in the outline colour at the six offsets, then in
// its colour.
void drawOutlined(QPainter& p, const QStringList& lines, const QFont& font, MyLib::COLORREF colour, int x, int y) {
    static constexpr QPoint kOffsets[] = {{1, 1}, {-1, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    p.setFont(font);
    const int ascent = QFontMetrics(font).ascent();
    for (int i = 0; i < lines.size(); ++i) {
        // drawText() takes the baseline, so the ascent is added to make y the top of the first
        // line.
        const QPoint at(x, y + MyLib::clsTWnd::kLineSpacing * i + ascent);
        p.setPen(fromColorRef(MyLib::clsTWnd::kOutline));
        for (const QPoint& d : kOffsets)
            p.drawText(at + d, lines[i]);
        p.setPen(fromColorRef(colour));
        p.drawText(at, lines[i]);
    }
}

// The window of an overlay: shows the picture last drawn into it and hands double clicks and
// key presses on to its host. A host that paints its overlays itself turns the window's updates
// off: Qt then neither paints it nor repaints it with every picture beneath it, and what changes
// is asked of the host instead.
class OverlayWidget : public QWidget {
public:
    // `host` points to the owner's own pointer, not to the widget, so a later change of host is
    // seen by the next event without telling the window. The owner must therefore outlive this
    // window.
    OverlayWidget(QWidget* parent, QPointer<QWidget>* host) : QWidget(parent), host_(host) {
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
        setFocusPolicy(Qt::ClickFocus);
    }
    void setPicture(QImage picture) {
        picture_ = std::move(picture);
        update();
        hostRepaint(geometry());
    }
    const QImage& picture() const { return picture_; }
    // Updates switched off is the mark of host drawing; a window without a parent has nobody to
    // draw it.
    bool drawnByHost() const { return !updatesEnabled() && parentWidget(); }
    // Host-drawn: asks the host to paint `area` (its coordinates) again. Inside the host's own
    // paint the area is kept, for the host's overlay pass to paint or ask for afterwards.
    void hostRepaint(const QRect& area) {
        QWidget* host = parentWidget();
        if (!drawnByHost() || area.isEmpty())
            return;
        if (host->testAttribute(Qt::WA_WState_InPaintEvent))
            pending_ |= area;
        else
            host->update(area);
    }
    // Hands over the kept area and empties it, so each change is asked for once.
    QRect takePending() { return std::exchange(pending_, QRect()); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (picture_.isNull())
            return;
        QPainter p(this);
        p.drawImage(0, 0, picture_);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (QWidget* host = *host_) {
            // The position goes through global coordinates, since the host need not be this
            // window's parent.
            const QPointF at = host->mapFromGlobal(e->globalPosition());
            QCoreApplication::postEvent(host, new QMouseEvent(QEvent::MouseButtonDblClick, at, e->globalPosition(),
                                                              e->button(), e->buttons(), e->modifiers()));
        }
        e->accept(); // handed on once; no second copy through propagation
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (QWidget* host = *host_)
            QCoreApplication::postEvent(host, new QKeyEvent(QEvent::KeyPress, e->key(), e->modifiers(), e->text(),
                                                            e->isAutoRepeat(), ushort(e->count())));
        e->accept();
    }

private:
    QPointer<QWidget>* host_;
    QImage picture_;
    QRect pending_;
};

// Null for other objects. The class has no Q_OBJECT of its own, so qobject_cast could not tell it
// from a plain QWidget.
OverlayWidget* overlayOf(QObject* o) { return dynamic_cast<OverlayWidget*>(o); }

// The opaque single-line window.
class PlateWidget : public QWidget {
public:
    explicit PlateWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    void setPicture(QImage picture) {
        picture_ = std::move(picture);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, picture_);
    }

private:
    QImage picture_;
};

} // namespace dud::oskavel::internal

using dud::oskavel::internal::OverlayWidget;
using dud::oskavel::internal::PlateWidget;

namespace MyLib {

QFont g_F_o_OverlayFont(int pixelHeight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    // Qt refuses pixel sizes below 1.
    font.setPixelSize(std::max(1, pixelHeight));
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

clsTWnd::clsTWnd() = default;

clsTWnd::~clsTWnd() {
    // A host-drawn overlay is part of the host's picture and would stay visible there after the
    // window is gone, so the repaint is asked for while the geometry can still be read.
    if (auto* wnd = static_cast<OverlayWidget*>(m_pWnd.data()); wnd && !wnd->isHidden())
        wnd->hostRepaint(wnd->geometry());
    delete m_pWnd.data();
}

// Starts afresh: the old window, text and clip are dropped, so the next text is measured and drawn
// even if it equals the last one. The centring mode is kept. With a new host, place() shrinks the
// still textless window to nothing; with the same host it keeps the given rectangle until text
// arrives.
int clsTWnd::m_F_n_Init(int left, int top, int right, int bottom, QWidget* host) {
    m_nLeft = m_nTop = m_nRight = m_nBottom = 0;
    m_nTextWidth = m_nTextHeight = 0;
    m_rcClip = {};
    m_strText.clear();
    m_listLines.clear();
    delete m_pWnd.data();
    auto* wnd = new OverlayWidget(host, &m_pHost);
    // Without a host the overlay is a frameless top-level window, translucent so that only the
    // text covers what lies beneath.
    if (!host) {
        wnd->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        wnd->setAttribute(Qt::WA_TranslucentBackground);
    }
    wnd->setFont(g_F_o_OverlayFont(13));
    wnd->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    wnd->show();
    m_pWnd = wnd;
    m_nLeft = left;
    m_nTop = top;
    m_nRight = right;
    m_nBottom = bottom;
    if (host != m_pHost) {
        m_pHost = host;
        place();
    }
    return 1;
}

void clsTWnd::m_S_SetHWND(QWidget* host) {
    if (host == m_pHost)
        return;
    m_pHost = host;
    if (m_pWnd && host && m_pWnd->parentWidget() != host) {
        auto* wnd = static_cast<OverlayWidget*>(m_pWnd.data());
        // Must come before setParent(): hostRepaint() asks the current parent, and it is the old
        // host that has to clear the place.
        if (!wnd->isHidden())
            wnd->hostRepaint(wnd->geometry());
        m_pWnd->setParent(host);
        // A window of its own until the new host's paint takes it over.
        m_pWnd->setUpdatesEnabled(true);
        // setParent() hides a widget, so it is shown again; place() then hides it if it lies
        // outside the clip.
        m_pWnd->show();
    }
    place();
}

// A 0 leaves the stored value as it was. Negative x and y count from the right and bottom edges,
// see place(). Leaves the centred mode.
void clsTWnd::m_S_SyncMove(int x, int y, int w, int h) {
    m_bCentred = false;
    if (x)
        m_nLeft = x;
    if (y)
        m_nTop = y;
    if (w)
        m_nRight = w;
    if (h)
        m_nBottom = h;
    place();
}

void clsTWnd::m_S_SyncMoveCenter() {
    m_bCentred = true;
    place();
}

// Places the overlay in the host's coordinates for the current mode; then applies the clip.
void clsTWnd::place() {
    if (!m_pWnd || !m_pHost)
        return;
    const int W = m_pHost->width();
    const int H = m_pHost->height();
    // With no text or no host area the window shrinks to an empty rectangle instead of being
    // destroyed, so later text can use it again.
    if (W <= 0 || H <= 0 || m_strText.isEmpty()) {
        if (m_pWnd->geometry() != QRect(0, 0, 0, 0))
            setArea(QRect(0, 0, 0, 0));
        m_S_CheckShow(nullptr);
        return;
    }
    QRect r;
    if (m_bCentred) {
        int left, right;
        // In a host 640 wide, text of 200 gives left 221 and right 422. Text too wide for this
        // fills the host but for one pixel on each side: 1 to 639.
        if (m_nTextWidth + 1 < W - 2) {
            left = (W - m_nTextWidth) / 2 + 1;
            right = left + m_nTextWidth + 1;
        } else {
            left = 1;
            right = W - 1;
        }
        const int top = (H - m_nTextHeight) / 2;
        // The centred place is stored, so a later m_S_SyncMove() with zeros goes on from here.
        m_nLeft = left;
        m_nTop = top;
        m_nRight = right;
        m_nBottom = top + m_nTextHeight;
        r = QRect(left, top, right - left, m_nTextHeight);
    } else {
        // In a host 640 wide, -100 means x = 540.
        const int x = m_nLeft >= 0 ? m_nLeft : W + m_nLeft;
        const int y = m_nTop >= 0 ? m_nTop : H + m_nTop;
        // The width is that of the text, at most the host's less 20: text of 700 in a host of 640
        // gets 620.
        r = QRect(x, y, std::max(0, std::min(m_nTextWidth, W - 20)), m_nTextHeight);
    }
    setArea(r);
    // The window may have moved into or out of the clip, so the last clip is tested again.
    m_S_CheckShow(nullptr);
}

void clsTWnd::setArea(const QRect& area) {
    auto* wnd = static_cast<OverlayWidget*>(m_pWnd.data());
    const QRect before = wnd->geometry();
    if (before == area)
        return;
    wnd->setGeometry(area);
    // Old and new place together, so the host also clears what the overlay has left. A hidden
    // window shows nothing to clear.
    if (!wnd->isHidden())
        wnd->hostRepaint(before | area);
}

int clsTWnd::m_F_n_ShowString(const char* text, int length, COLORREF colour, int x, int y, bool redraw,
                              const QFont* font) {
    if (!text)
        return 0;
    return m_F_n_ShowString(QString::fromUtf8(text), length, colour, x, y, redraw, font);
}

// A negative length is refused, 0 clears the text, and any other value shows the whole text. The
// return is 1 on success, also when nothing had to be drawn. Text equal to the last is drawn again
// only with `redraw`, so a change of colour, position or font alone needs that flag.
int clsTWnd::m_F_n_ShowString(const QString& text, int length, COLORREF colour, int x, int y, bool redraw,
                              const QFont* font) {
    if (length < 0 || !m_pWnd)
        return 0;
    if (length == 0) {
        if (!m_strText.isEmpty() && m_nTextWidth > 0) {
            m_strText.clear();
            m_listLines.clear();
            m_nTextWidth = m_nTextHeight = 0;
            place();
        }
        return 1;
    }
    if (text != m_strText) {
        m_strText = text;
        m_S_SplitCalString();
        // Before draw(), because this can resize the window and draw() makes the picture in the
        // window's size.
        m_S_CalWndSize(font);
    } else if (!redraw) {
        return 1;
    }
    draw(colour, x, y, font);
    return 1;
}

void clsTWnd::draw(COLORREF colour, int x, int y, const QFont* font) {
    if (!m_pWnd)
        return;
    // At least one pixel, since a painter cannot work on an image of size 0.
    const QSize size = m_pWnd->size().expandedTo(QSize(1, 1));
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    dud::oskavel::internal::drawOutlined(p, m_listLines, font ? *font : m_pWnd->font(), colour, x, y);
    // The painter must let go of the image before it is moved away.
    p.end();
    static_cast<OverlayWidget*>(m_pWnd.data())->setPicture(std::move(picture));
    ++m_nDraws;
}

// Shows the window only when it lies wholly within the clip, in screen coordinates; one that is
// partly outside is hidden. Null tests against the last clip given, and while that is empty the
// visibility stays as it is.
void clsTWnd::m_S_CheckShow(const RECT* clip) {
    if (clip)
        m_rcClip = *clip;
    if (!m_pWnd || m_rcClip.width() <= 0 || m_rcClip.height() <= 0)
        return;
    const QRect clipRect(m_rcClip.left, m_rcClip.top, m_rcClip.width(), m_rcClip.height());
    const QRect own(m_pWnd->mapToGlobal(QPoint(0, 0)), m_pWnd->size());
    const bool inside = clipRect.contains(own);
    // Equal means the present state is the wrong one: inside but hidden, or outside but shown.
    if (inside == m_pWnd->isHidden())
        m_S_ShowWnd(inside);
}

void clsTWnd::m_S_ShowWnd(bool show) {
    // Returns when the window already has the wanted state, which saves the host a repaint.
    if (!m_pWnd || show != m_pWnd->isHidden())
        return;
    m_pWnd->setVisible(show);
    static_cast<OverlayWidget*>(m_pWnd.data())->hostRepaint(m_pWnd->geometry());
}

// Meant to run inside the host's paint, after its own picture, with `painted` the region just
// painted. It first puts each overlay into the right mode, then draws those that touch the region,
// in the order of the host's children, which is their stacking order.
void clsTWnd::s_S_PaintOverlays(QWidget* host, const QRegion& painted) {
    if (!host)
        return;
    // Over an OpenGL child the picture is not the host's: the overlays stay windows above it.
    bool ownPicture = true;
    for (QObject* child : host->children()) {
        const auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isHidden() && w->inherits("QOpenGLWidget")) {
            ownPicture = false;
            break;
        }
    }
    std::optional<QPainter> painter;
    for (QObject* child : host->children()) {
        OverlayWidget* overlay = dud::oskavel::internal::overlayOf(child);
        if (!overlay)
            continue;
        // Equal means the overlay is still in the other mode. The flag is changed first, as
        // hostRepaint() does nothing for a window that paints itself.
        if (overlay->updatesEnabled() == ownPicture) {
            overlay->setUpdatesEnabled(!ownPicture);
            if (ownPicture)
                overlay->hostRepaint(overlay->geometry());
        }
        if (!ownPicture)
            continue;
        const QRect area = overlay->geometry();
        if (!overlay->isHidden() && !overlay->picture().isNull() && !area.isEmpty() && painted.intersects(area)) {
            // Made for the first overlay that needs it and shared by the others; the clip keeps
            // drawing within what the host has just painted.
            if (!painter) {
                painter.emplace(host);
                painter->setClipRegion(painted);
            }
            painter->drawImage(area.topLeft(), overlay->picture(), QRect(QPoint(0, 0), area.size()));
        }
        // What changed during this paint beyond what it painted is painted next.
        const QRegion rest = QRegion(overlay->takePending()).subtracted(painted);
        if (!rest.isEmpty())
            host->update(rest);
    }
}

// Empty lines are kept: "a\n" gives two lines, and both count towards the height.
void clsTWnd::m_S_SplitCalString() { m_listLines = m_strText.split(QLatin1Char('\n')); }

void clsTWnd::m_S_CalWndSize(const QFont* font) {
    if (!m_pWnd)
        return;
    const QFontMetrics fm(font ? *font : m_pWnd->font());
    int width = 0;
    int height = 0;
    for (const QString& line : m_listLines) {
        width = std::max(width, fm.horizontalAdvance(line));
        height += fm.height();
    }
    // An unchanged measure needs no new place, so text of the same size is redrawn without moving
    // the window.
    if (width != m_nTextWidth || height != m_nTextHeight) {
        m_nTextWidth = width;
        m_nTextHeight = height;
        place();
    }
}

// ---------------------------------------------------------------- clsTWnd2

clsTWnd2::~clsTWnd2() { delete m_pWnd.data(); }

// Replaces any earlier window. The background is only stored here; it is painted with the next
// m_F_n_ShowString().
int clsTWnd2::m_F_n_Init(int left, int top, int right, int bottom, QWidget* parent, COLORREF background) {
    delete m_pWnd.data();
    auto* wnd = new PlateWidget(parent);
    wnd->setFont(g_F_o_OverlayFont(13));
    wnd->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    wnd->show();
    m_pWnd = wnd;
    m_rc = {left, top, right, bottom};
    m_nBackground = background;
    if (parent != m_pHost)
        m_pHost = parent;
    return 1;
}

int clsTWnd2::m_F_n_ShowString(const char* text, int count, COLORREF colour, int x, int y, const QFont* font) {
    if (!m_pWnd || !text || count < 0)
        return 0;
    m_strText = QString::fromUtf8(text);
    m_nColour = colour;
    QImage picture(m_pWnd->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    picture.fill(dud::oskavel::internal::fromColorRef(m_nBackground));
    QPainter p(&picture);
    // `count` is applied after decoding, so it counts QString characters, not bytes of the UTF-8
    // text. A count beyond the end gives the whole text.
    dud::oskavel::internal::drawOutlined(p, {m_strText.left(count)}, font ? *font : m_pWnd->font(), colour, x, y);
    p.end();
    static_cast<PlateWidget*>(m_pWnd.data())->setPicture(std::move(picture));
    m_nX = x;
    m_nY = y;
    const QFontMetrics own(m_pWnd->font());
    // An estimate from the average character, not a measure of the text: 10 characters of 7 pixels
    // give 72. It uses the window's own font even when another was passed for drawing.
    m_nTextWidth = count * own.averageCharWidth() + 2;
    m_nTextHeight = own.height();
    return 1;
}

} // namespace MyLib
