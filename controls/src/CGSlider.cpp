/*
 * Draws a QSlider from a background image, an optional two-colour load bar in the channel and a
 * thumb image, with plain fills where an image is missing. The setters store pictures and colours
 * for DrawFace, which paintEvent calls. Left-button presses, drags and releases are also reported
 * to one receiver object, before QSlider handles them.
 */
#include <controls/CGSlider.h>

#include <platform/Tick.h>

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>


CGSlider::CGSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    m_pTick = dud::platform::tickCountMs;
}

CGSlider::~CGSlider() = default;

void CGSlider::SetMsgHWND(QObject* receiver)
{
    // The previous receiver is cut off first, so it gets no more messages from this slider.
    disconnect(m_Connection);
    m_pReceiver = receiver;
    // A receiver without the matching slot is still remembered but not connected. The direct
    // connection runs its slot inside the emit, before the mouse handler goes on.
    if (receiver && receiver->metaObject()->indexOfSlot("OnSliderMsg(int,CGSlider*)") >= 0)
        m_Connection = connect(this, SIGNAL(m_sig_SliderMsg(int, CGSlider*)), receiver,
                               SLOT(OnSliderMsg(int, CGSlider*)), Qt::DirectConnection);
}

bool CGSlider::s_F_b_Replace(std::unique_ptr<CPicture>& slot, const std::function<bool(CPicture&)>& load)
{
    // The old picture is dropped before the load, so a failed load does not bring it back.
    slot = std::make_unique<CPicture>();
    return load(*slot);
}

bool CGSlider::SetBkImg(const QString& file)
{
    return s_F_b_Replace(m_pBkImg, [&](CPicture& p) { return p.Load(file, true); });
}

bool CGSlider::SetBkImg(unsigned bitmapId)
{
    return s_F_b_Replace(m_pBkImg, [&](CPicture& p) { return p.Load(bitmapId); });
}

bool CGSlider::SetThumbImg(const QString& file)
{
    return s_F_b_Replace(m_pThumbImg, [&](CPicture& p) { return p.Load(file, true); });
}

bool CGSlider::SetThumbImg(unsigned bitmapId)
{
    return s_F_b_Replace(m_pThumbImg, [&](CPicture& p) { return p.Load(bitmapId); });
}

void CGSlider::SetBkTransparent(bool on, const QColor& colour)
{
    m_bBkTransparent = on;
    m_BkTransparent = colour;
}

void CGSlider::SetThumbTransparent(bool on, const QColor& colour)
{
    m_bThumbTransparent = on;
    m_ThumbTransparent = colour;
}

void CGSlider::SetColor(const QColor& rest, const QColor& loaded)
{
    m_RestColour = rest;
    m_LoadedColour = loaded;
    m_bColourBar = true;
}

void CGSlider::SetLoadPos(int position)
{
    // The position is turned into pixels of the channel as it is now: with a channel 200 wide and
    // a range of 1000, position 250 gives 50. The pixels are stored, so a resize does not rescale
    // them until the next call.
    const QRect c = m_F_o_ChannelRect();
    // An empty range would divide by zero; it marks the load position invalid, and DrawFace then
    // leaves the bar out.
    const int range = maximum() - minimum();
    const bool valid = range != 0;
    // The product first, in 64 bits so a long range cannot overflow it; truncation toward zero.
    const int pos = valid ? int(int64_t(position) * c.width() / range) : 0;
    if (pos != m_nLoadPos || valid != m_bLoadValid) {
        m_nLoadPos = pos;
        m_bLoadValid = valid;
        update();
    }
}

QRect CGSlider::m_F_o_ChannelRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
}

QRect CGSlider::m_F_o_ThumbRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

void CGSlider::DrawFace(QPainter* dc)
{
    if (!dc || width() <= 0 || height() <= 0)
        return;
    // The face is composed in an image and copied to the target in one step. Background, bar and
    // thumb are painted in this order, because each covers the one before.
    QImage face(size(), QImage::Format_ARGB32_Premultiplied);
    face.fill(Qt::transparent);
    QPainter mem(&face);
    const QRect client = rect();
    if (m_pBkImg && !m_pBkImg->m_Picture.isNull()) {
        if (m_bBkTransparent)
            m_pBkImg->Show(&mem, client, m_BkTransparent);
        else
            m_pBkImg->Show(&mem, client);
    } else {
        mem.fillRect(client, QColor(0x80, 0x80, 0x80));
    }
    // The bar needs both a call of SetColor and a load position taken from a range that is not
    // empty.
    if (m_bColourBar && m_bLoadValid) {
        const QRect c = m_F_o_ChannelRect();
        // Corners are inclusive here. With the channel at 10 and a load position of 50, the loaded
        // part covers 10 to 59 and the rest starts at 60.
        const int split = c.left() + m_nLoadPos;
        // An inverted part (a position beyond the channel) draws nothing, as an inverted fill does.
        const QRect loaded(QPoint(c.left(), c.top()), QPoint(split - 1, c.bottom()));
        const QRect rest(QPoint(split, c.top()), QPoint(c.right(), c.bottom()));
        if (loaded.isValid())
            mem.fillRect(loaded, m_LoadedColour);
        if (rest.isValid())
            mem.fillRect(rest, m_RestColour);
    }
    const QRect t = m_F_o_ThumbRect();
    if (m_pThumbImg && !m_pThumbImg->m_Picture.isNull()) {
        const int w = m_pThumbImg->m_Width;
        const int h = m_pThumbImg->m_Height;
        // Centres the image on the native handle: a handle 10 wide at 50 and an image 20 wide give
        // 50 + (10 - 20) / 2 = 45.
        const QRect at(t.left() + (t.width() - w) / 2, t.top() + (t.height() - h) / 2, w, h);
        if (m_bThumbTransparent)
            m_pThumbImg->Show(&mem, at, m_ThumbTransparent);
        else
            m_pThumbImg->Show(&mem, at);
    } else {
        mem.fillRect(t, Qt::white);
    }
    // The painter has to let go of the image before the image is drawn elsewhere.
    mem.end();
    dc->drawImage(0, 0, face);
}

void CGSlider::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawFace(&dc);
}

void CGSlider::m_S_Send(int code)
{
    // Without a receiver the signal is not emitted at all, so other connections to it stay silent
    // too.
    if (m_pReceiver)
        emit m_sig_SliderMsg(code, this);
}

void CGSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = true;
        // Sent before the base class acts, so a slot that reads value() still sees the value from
        // before this press.
        m_S_Send(vs_nMsgPress);
    }
    QSlider::mousePressEvent(event);
}

void CGSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = false;
        m_S_Send(vs_nMsgRelease);
    }
    QSlider::mouseReleaseEvent(event);
}

void CGSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging && (event->buttons() & Qt::LeftButton)) {
        const uint32_t now = m_pTick();
        // Thins out the drag messages: a move within vs_nMoveIntervalMs of the last reported one
        // is not sent, though QSlider still follows it below. The release message is not held
        // back.
        if (dud::platform::tickElapsedMs(now, m_nLastMoveTick) > vs_nMoveIntervalMs) {
            m_nLastMoveTick = now;
            m_S_Send(vs_nMsgMove);
        }
    }
    QSlider::mouseMoveEvent(event);
}
