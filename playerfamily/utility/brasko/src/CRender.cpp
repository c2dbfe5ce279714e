#include <brasko/CRender.h>

#include "RenderTestHook.h"

#include <brasko/ColourConversions.h>

#include <common/CRender.h>
#include <platform/Debug.h>
#include <platform/PictureView.h>
#include <platform/YuvKernels.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace dud::brasko::internal {

RenderTestHook& renderTestHook() {
    static RenderTestHook hook;
    return hook;
}

} // namespace dud::brasko::internal

namespace MyLib {

std::atomic<int> CRender::vm_nCanUseDD7{1};

namespace {

using dud::brasko::internal::RenderCaps;
using dud::brasko::internal::renderTestHook;

// Larger pictures cannot come from a decoder, and their byte counts would overflow.
constexpr int kMaxSide = 16384;
// The largest picture the shared picture records hold is 2592 pixels wide: the fast path needs
// textures at least that large.
constexpr int kNeededTexture = 2592;

bool emptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

QRect toQRect(const RECT& r) { return QRect(r.left, r.top, r.width(), r.height()); }

bool isYV12(const BITMAPINFOHEADER& h) { return h.biCompression == FOURCC_YV12; }

// A header this renderer can read: YV12 of even positive size, or DIB rows of 24 or 32 bits.
bool drawableHeader(const BITMAPINFOHEADER& h) {
    if (h.biWidth <= 0 || h.biWidth > kMaxSide || std::abs(h.biHeight) > kMaxSide)
        return false;
    if (isYV12(h))
        return h.biHeight > 0 && h.biWidth % 2 == 0 && h.biHeight % 2 == 0;
    return h.biCompression == BI_RGB && (h.biBitCount == 24 || h.biBitCount == 32);
}

// What this process's OpenGL offers, as the platform's probe found it (asked once, on the GUI
// thread). Qt's offscreen and minimal platforms have no OpenGL widgets.
RenderCaps probeCaps() {
    const dud::platform::OpenGLRenderer& gl = dud::platform::openGLRenderer();
    RenderCaps c;
    c.create = gl.created;
    c.current = gl.context;
    c.query = gl.version;
    c.fourcc = gl.shaders;
    c.blt = gl.maxTexture > 0;
    c.colourFill = true;   // clearing is part of every OpenGL version
    c.stretch = gl.maxTexture >= kNeededTexture;
    return c;
}

RenderCaps currentCaps() {
    return renderTestHook().active ? renderTestHook().caps : probeCaps();
}

bool fastPathAvailable() {
    const RenderCaps c = currentCaps();
    return c.create && c.current && c.query && c.fourcc && c.blt && c.stretch;
}

// The platform's rule picks the painter (a software renderer, or the environment's choice): the
// fast path is not tried at all. The tests' in-memory fast path is not OpenGL and always may be.
bool painterChosen() {
    return !renderTestHook().active && dud::platform::picturePath() == dud::platform::PicturePath::Painter;
}

// Which memory row of a DIB shows at each destination row, as a DIB draw stretches it: rows
// [r0, r1) of the memory; a bottom-up DIB shows its last row on top, a source rectangle whose
// top lies above its bottom mirrors the rows once more.
struct RowWalk {
    int r0, r1;
    bool descending;
    int at(int j, int destRows) const {
        const int off = int((2 * int64_t(j) + 1) * (r1 - r0) / (2 * int64_t(destRows)));
        return descending ? r1 - 1 - off : r0 + off;
    }
};

int sampleColumn(int i, int c0, int c1, int destCols) {
    return c0 + int((2 * int64_t(i) + 1) * (c1 - c0) / (2 * int64_t(destCols)));
}

} // namespace

struct CRender::Impl {
    BITMAPINFOHEADER header{};             // the picture the objects were made for; 0 when none
    QPointer<QWidget> window;              // the widget the objects serve
    RECT lastDest{};
    int lockFailures = 0;
    QImage frame;                          // the fallback's stretched picture, at least destination-sized
    std::vector<uint8_t> scaled;           // the source rectangle scaled to the destination (YV12)
    std::vector<uint8_t> planes;           // the scaled planes laid out for the converter (YV12)
    PreparedPicture fitted;                // the fast path's picture scaled to its place
    QPointer<dud::platform::PictureView> view;
    bool made = false;                     // objects were made (a vanished view is a missing one)
    std::vector<uint8_t> memorySurface;    // the tests' in-memory fast path

    Impl() { clearHeader(); }
    void clearHeader() {
        header = BITMAPINFOHEADER{};
        header.biSize = 0;
        header.biPlanes = 0;
    }
    bool objectsExist() const {
        return made && (renderTestHook().active ? !memorySurface.empty() : !view.isNull());
    }
    void release() {
        if (dud::platform::PictureView* v = view.data())
            v->retire();
        view = nullptr;
        made = false;
        memorySurface.clear();
        memorySurface.shrink_to_fit();
    }

    void fillBlack(QWidget* w, const QRect& area) {
        QPainter painter(w);
        painter.fillRect(area, Qt::black);
    }
    // Fills the client area shrunk by `border` with black when the destination changed.
    void newDestination(QWidget* w, int border, const RECT& dest) {
        if (dest == lastDest)
            return;
        lastDest = dest;
        fillBlack(w, w->rect().adjusted(border, border, -border, -border));
    }

    uint8_t* lock(int& pitch) {
        if (renderTestHook().failLocks > 0) {
            --renderTestHook().failLocks;
            return nullptr;
        }
        if (renderTestHook().active) {
            pitch = header.biWidth;
            return memorySurface.data();
        }
        return view->lock(pitch);
    }
    void blit(const RECT& src, const RECT& dest) {
        if (renderTestHook().active) {
            ++renderTestHook().blits;
            return;
        }
        view->unlock();
        view->blit(toQRect(src), toQRect(dest));
    }
    // True once the objects have shown a picture: a new set whose context is lost before its
    // first paint must still count towards the third failure in a row.
    bool proven() const { return renderTestHook().active || (view && view->painted()); }
    // The picture copied to the surface and shown over `dest`; false when the surface is gone.
    bool toSurface(const uint8_t* pixels, const BITMAPINFOHEADER& h, const RECT& fitSource, const RECT& dest) {
        int pitch = 0;
        uint8_t* surface = lock(pitch);
        if (!surface)
            return false;
        copyPlanes(surface, pitch, pixels, h);
        blit(fitSource, dest);
        if (proven())
            lockFailures = 0;
        return true;
    }

    static void copyPlanes(uint8_t* surface, int pitch, const uint8_t* bits, const BITMAPINFOHEADER& h);
    void stretchToFrame(const uint8_t* bits, const BITMAPINFOHEADER& h, const RECT& src, int dw, int dh);
    bool stretchYv12(const uint8_t* bits, const BITMAPINFOHEADER& h, const RECT& src, int dw, int dh);
};

CRender::CRender() : m_pImpl(std::make_unique<Impl>()) {}

CRender::~CRender() {
    if (m_pImpl)
        m_pImpl->release();
}

CRender::CRender(CRender&&) noexcept = default;

CRender& CRender::operator=(CRender&& other) noexcept {
    if (this != &other) {
        if (m_pImpl)
            m_pImpl->release();
        m_pImpl = std::move(other.m_pImpl);
    }
    return *this;
}

bool CRender::m_F_n_CheckDD7(std::string& text) {
    const RenderCaps c = currentCaps();
    if (!c.create) {
        text += "DD7 DirectDrawCreateEx Error.\n";
        return false;
    }
    if (!c.current) {
        text += "DD7 SetCooperativeLevel DDSCL_NORMAL Error.\n";
        return false;
    }
    if (!c.query) {
        text += "DD7 Get Capabilities Error.\n";
        return false;
    }
    bool ok = true;
    const std::pair<bool, const char*> lines[] = {{c.fourcc, "DD7 No DDCAPS_BLTFOURCC.\n"},
                                                  {c.blt, "DD7 No DDCAPS_BLT.\n"},
                                                  {c.colourFill, "DD7 No DDCAPS_BLTCOLORFILL.\n"},
                                                  {c.stretch, "DD7 No DDCAPS_BLTSTRETCH.\n"}};
    for (const auto& [present, line] : lines) {
        if (!present) {
            text += line;
            ok = false;
        }
    }
    return ok;
}

int CRender::m_F_n_InitDD7(std::string& /*text*/) {
    Impl& d = *m_pImpl;
    d.release();
    if (vm_nCanUseDD7.load() == 0)
        return 1;
    if (!d.window || !fastPathAvailable()) {
        dud::platform::debugLine("CRender: OpenGL err = no usable context on platform " +
                                 QGuiApplication::platformName().toStdString());
        return 0;
    }
    if (renderTestHook().active)
        d.memorySurface.resize(size_t(d.header.biWidth) * size_t(d.header.biHeight) * 3 / 2);
    else
        d.view = new dud::platform::PictureView(d.window, d.header.biWidth, d.header.biHeight);
    d.made = true;
    return 1;
}

void CRender::m_S_UninitDD7() {
    m_pImpl->release();
}

int CRender::m_F_n_CalShowRect(RECT src, RECT& dest) {
    // The console's renderer fits with the same integer arithmetic.
    return ::CRender::m_F_n_CalShowRect(src, dest);
}

void CRender::Impl::copyPlanes(uint8_t* surface, int pitch, const uint8_t* bits, const BITMAPINFOHEADER& h) {
    const size_t w = size_t(h.biWidth), rows = size_t(h.biHeight);
    for (size_t r = 0; r < rows; ++r)
        std::memcpy(surface + r * size_t(pitch), bits + r * w, w);
    // The source's second plane to the surface's second, its third to the third.
    uint8_t* out = surface + rows * size_t(pitch);
    const uint8_t* in = bits + w * rows;
    for (size_t r = 0; r < rows; ++r, out += pitch / 2, in += w / 2)
        std::memcpy(out, in, w / 2);
}

namespace {

// The whole-frame path's first step: the source rectangle scaled by the nearest pixel (reading only
// the pixels kept) to even sides around `dw` x `dh`, into `scaled` unless already that size. False
// when the sampling path must draw it.
bool scaledPart(const uint8_t* bits, const BITMAPINFOHEADER& h, const RECT& src, int dw, int dh,
                std::vector<uint8_t>& scaled, dud::platform::Yuv420Rect& in) {
    using namespace dud::platform;
    const int top = std::min(src.top, src.bottom), bottom = std::max(src.top, src.bottom);
    // Odd edges would move the chroma, and columns past the last 8-pixel step stay black: both
    // are left to the sampling path.
    if (((src.left | src.right | top | bottom) & 1) != 0 || src.right > h.biWidth / 8 * 8)
        return false;
    const Yuv420Rect part = yv12Rect(bits, h.biWidth, h.biHeight, src.left, top, src.right - src.left, bottom - top);
    if (part.width == 0)
        return false;
    // Even sides for the chroma (an odd last column or row is scaled but not drawn).
    const int w = (dw + 1) & ~1, ht = (dh + 1) & ~1;
    in = part;
    if (part.width != w || part.height != ht) {
        scaled.resize(size_t(w) * size_t(ht) * 3 / 2);
        if (!yuv420ToYv12Nearest(part, scaled.data(), w, ht))
            return false;
        in = yv12Rect(scaled.data(), w, ht, 0, 0, w, ht);
    }
    return true;
}

// Where a picture's part lands in a window of `ww` x `wh`.
struct Placement {
    RECT src;         // clamped to the picture
    RECT fitSource;   // its size, top above bottom
    RECT dest;        // inside the border, in the picture's proportions unless filled
};

// False when nothing is drawn.
bool placePicture(int ww, int wh, int border, const unsigned char* pixels, const BITMAPINFOHEADER* header, RECT src,
                  RECT dest, bool fill, Placement& out) {
    bool keepAspect = false;
    if (emptyRect(dest)) {
        dest = RECT{0, 0, ww, wh};
        keepAspect = !fill;
    }
    if (emptyRect(dest) || !pixels || !header || header->biWidth == 0 || header->biHeight == 0 ||
        !drawableHeader(*header))
        return false;
    // Only the part of the picture that exists is read.
    const int rows = std::abs(header->biHeight);
    auto clampTo = [](int32_t& v, int hi) { v = std::clamp<int32_t>(v, 0, hi); };
    clampTo(src.left, header->biWidth);
    clampTo(src.right, header->biWidth);
    clampTo(src.top, rows);
    clampTo(src.bottom, rows);
    if (src.right <= src.left || src.top == src.bottom)
        return false;
    // The fit uses the source's size; its direction only says whether rows mirror.
    out.src = src;
    out.fitSource = RECT{src.left, std::min(src.top, src.bottom), src.right, std::max(src.top, src.bottom)};
    out.dest = RECT{dest.left + border, dest.top + border, dest.right - border, dest.bottom - border};
    if (keepAspect)
        ::CRender::m_F_n_CalShowRect(out.fitSource, out.dest);
    return true;
}

// Even sides around the destination's: what a picture scaled to its place measures.
bool fitsDestination(const RECT& fitSource, const RECT& dest) {
    return fitSource.width() == ((dest.width() + 1) & ~1) && fitSource.height() == ((dest.height() + 1) & ~1);
}

// The placed part of a YV12 picture scaled by the nearest pixel to its destination, rows padded to
// the converter's step so that the paint converts it in place. False when the sampling path must
// draw it.
bool fitToDestination(CRender::PreparedPicture& out, const unsigned char* pixels, const BITMAPINFOHEADER& header,
                      const Placement& at, std::vector<uint8_t>& scaled) {
    using namespace dud::platform;
    out.valid = false;
    Yuv420Rect in;
    if (!scaledPart(pixels, header, at.src, at.dest.width(), at.dest.height(), scaled, in))
        return false;
    const int w = in.width, ht = in.height, pitch = (w + 15) & ~15;
    out.pixels.resize(size_t(pitch) * size_t(ht) * 3 / 2);
    const Yuv420Rect to = yv12Rect(out.pixels.data(), pitch, ht, 0, 0, w, ht);
    for (int r = 0; r < ht; ++r)
        std::memcpy(const_cast<uint8_t*>(to.y) + size_t(r) * size_t(to.yPitch), in.y + size_t(r) * size_t(in.yPitch),
                    size_t(w));
    for (int r = 0; r < ht / 2; ++r) {
        std::memcpy(const_cast<uint8_t*>(to.u) + size_t(r) * size_t(to.uvPitch), in.u + size_t(r) * size_t(in.uvPitch),
                    size_t(w / 2));
        std::memcpy(const_cast<uint8_t*>(to.v) + size_t(r) * size_t(to.uvPitch), in.v + size_t(r) * size_t(in.uvPitch),
                    size_t(w / 2));
    }
    out.header = header;
    out.header.biWidth = pitch;
    out.header.biHeight = ht;
    out.header.biSizeImage = uint32_t(out.pixels.size());
    out.src = at.src.top > at.src.bottom ? RECT{0, ht, w, 0} : RECT{0, 0, w, ht};
    out.dest = at.dest;
    out.valid = true;
    return true;
}

} // namespace

// The whole-frame path: the scaled part converted 16 pixels a step with the same integer formula
// as the sampling path.
bool CRender::Impl::stretchYv12(const uint8_t* bits, const BITMAPINFOHEADER& h, const RECT& src, int dw, int dh) {
    using namespace dud::platform;
    const bool upsideDown = src.top > src.bottom;
    Yuv420Rect in;
    if (!scaledPart(bits, h, src, dw, dh, scaled, in))
        return false;
    const int w = in.width, ht = in.height;
    // The converter takes rows of a multiple of 16 pixels.
    const int pitch = (w + 15) & ~15;
    const uint8_t *y = in.y, *u = in.u, *v = in.v;
    if (in.yPitch != pitch || in.uvPitch != pitch / 2 || upsideDown) {
        // Rows copied to the converter's pitch, in reverse order for an upside-down rectangle.
        planes.resize(size_t(pitch) * size_t(ht) * 3 / 2);
        uint8_t* py = planes.data();
        uint8_t* pu = py + size_t(pitch) * size_t(ht);
        uint8_t* pv = pu + size_t(pitch / 2) * size_t(ht / 2);
        for (int r = 0; r < ht; ++r)
            std::memcpy(py + size_t(r) * size_t(pitch), in.y + size_t(upsideDown ? ht - 1 - r : r) * size_t(in.yPitch),
                        size_t(w));
        for (int r = 0; r < ht / 2; ++r) {
            const size_t from = size_t(upsideDown ? ht / 2 - 1 - r : r) * size_t(in.uvPitch);
            std::memcpy(pu + size_t(r) * size_t(pitch / 2), in.u + from, size_t(w / 2));
            std::memcpy(pv + size_t(r) * size_t(pitch / 2), in.v + from, size_t(w / 2));
        }
        y = py;
        u = pu;
        v = pv;
    }
    if (frame.width() != pitch || frame.height() != ht)
        frame = QImage(pitch, ht, QImage::Format_RGB32);
    yuv420ToBgr0Sse2(y, u, v, pitch, ht, frame.bits());
    return true;
}

void CRender::Impl::stretchToFrame(const uint8_t* bits, const BITMAPINFOHEADER& h, const RECT& src, int dw,
                                   int dh) {
    if (isYV12(h) && stretchYv12(bits, h, src, dw, dh))
        return;
    if (frame.width() != dw || frame.height() != dh)
        frame = QImage(dw, dh, QImage::Format_RGB32);
    const int w = h.biWidth;
    const int rows = std::abs(h.biHeight);
    const bool mirrored = src.top < src.bottom;
    const RowWalk walk{std::min(src.top, src.bottom), std::max(src.top, src.bottom), (h.biHeight > 0) != mirrored};
    // Columns sampled, the same for every row.
    std::vector<int> cols(static_cast<size_t>(dw));
    for (int i = 0; i < dw; ++i)
        cols[size_t(i)] = sampleColumn(i, src.left, src.right, dw);
    if (isYV12(h)) {
        // The whole-picture conversion leaves the columns past the last 8-pixel step and a last
        // odd row unconverted: they stay black here.
        const int convertedCols = w / 8 * 8;
        const int convertedRows = rows / 2 * 2;
        const uint8_t* vPlane = bits + size_t(w) * size_t(rows);
        const uint8_t* uPlane = vPlane + size_t(w / 2) * size_t(rows / 2);
        for (int j = 0; j < dh; ++j) {
            // The converted buffer is top-down under a bottom-up header: memory row = picture row.
            const int row = walk.at(j, dh);
            auto* out = reinterpret_cast<uint8_t*>(frame.scanLine(j));
            const uint8_t* yRow = bits + size_t(row) * size_t(w);
            const uint8_t* uRow = uPlane + size_t(row / 2) * size_t(w / 2);
            const uint8_t* vRow = vPlane + size_t(row / 2) * size_t(w / 2);
            for (int i = 0; i < dw; ++i, out += 4) {
                const int x = cols[size_t(i)];
                if (x < convertedCols && row < convertedRows)
                    dud::brasko::yv12RowToRgb32(out, yRow, uRow, vRow, x, 1);
                else
                    std::memset(out, 0, 4);
            }
        }
        return;
    }
    const int bytes = h.biBitCount / 8;
    const size_t stride = (size_t(w) * size_t(h.biBitCount) + 31) / 32 * 4;
    for (int j = 0; j < dh; ++j) {
        const uint8_t* memRow = bits + size_t(walk.at(j, dh)) * stride;
        auto* out = reinterpret_cast<QRgb*>(frame.scanLine(j));
        for (int i = 0; i < dw; ++i) {
            const uint8_t* p = memRow + size_t(cols[size_t(i)]) * size_t(bytes);
            out[i] = qRgb(p[2], p[1], p[0]);
        }
    }
}

std::string CRender::m_F_s_DrawPicture(QWidget* window, int border, const unsigned char* pixels,
                                       const BITMAPINFOHEADER* header, RECT src, bool /*reserved*/,
                                       bool useDD7, RECT dest, bool fill) {
    Impl& d = *m_pImpl;
    if (!window) {
        d.release();
        d.window = nullptr;
        return {};
    }
    Placement at;
    if (!placePicture(window->width(), window->height(), border, pixels, header, src, dest, fill, at))
        return {};
    src = at.src;
    RECT fitSource = at.fitSource;
    dest = at.dest;

    if (vm_nCanUseDD7.load() != 0 && isYV12(*header) && useDD7 && painterChosen()) {
        dud::platform::debugLine("CRender: drawing with QPainter on platform " +
                                 QGuiApplication::platformName().toStdString());
        vm_nCanUseDD7.store(0);
    }
    if (vm_nCanUseDD7.load() != 0 && isYV12(*header) && useDD7) {
        // The picture goes up scaled to its place, as the drawing thread scales each new frame:
        // the OpenGL objects keep the place's size, so that a paint of the whole picture between
        // two scaled ones does not make them again (a new OpenGL child each time).
        if (!fitsDestination(fitSource, dest) && fitToDestination(d.fitted, pixels, *header, at, d.scaled)) {
            pixels = d.fitted.pixels.data();
            header = &d.fitted.header;
            src = d.fitted.src;
            fitSource = RECT{0, 0, src.right, std::max(src.top, src.bottom)};
        }
        const bool rebuild = window != d.window.data() || header->biWidth != d.header.biWidth ||
                             header->biHeight != d.header.biHeight ||
                             header->biCompression != d.header.biCompression;
        if (rebuild) {
            d.window = window;
            d.header = *header;
            d.frame = QImage();
        }
        d.newDestination(window, border, dest);
        // The objects are made after the background is painted: the widget's painter must be
        // done before a new OpenGL child joins the window.
        std::string unused;
        if (rebuild)
            m_F_n_InitDD7(unused);
        if (d.objectsExist()) {
            if (!d.toSurface(pixels, *header, fitSource, dest)) {
                d.release();
                if (d.lockFailures > 2)
                    vm_nCanUseDD7.store(0);
                else
                    d.lockFailures += 2;
                d.clearHeader();
                return "DD7 Lock Error.\n";
            }
            return {};
        }
        if (!emptyRect(dest))
            d.fillBlack(window, toQRect(dest));
        vm_nCanUseDD7.store(0);
        d.clearHeader();
        return "DD7 Error.\n";
    }

    // The painter draws under an OpenGL child, so the objects go.
    if (d.made) {
        d.release();
        d.lastDest = RECT{};
    }
    if (header->biWidth != d.header.biWidth || header->biHeight != d.header.biHeight ||
        header->biBitCount != d.header.biBitCount) {
        d.header = *header;
        d.window = window;
    }
    d.newDestination(window, border, dest);
    if (emptyRect(dest))
        return {};
    d.stretchToFrame(pixels, *header, src, dest.width(), dest.height());
    QPainter painter(window);
    painter.drawImage(QPoint(dest.left, dest.top), d.frame, QRect(0, 0, dest.width(), dest.height()));
    return {};
}

bool CRender::m_F_b_PreparePicture(PreparedPicture& out, int windowWidth, int windowHeight, int border,
                                   const unsigned char* pixels, const BITMAPINFOHEADER& header, RECT src, bool fill) {
    out.valid = false;
    Placement at;
    if (!isYV12(header) || !placePicture(windowWidth, windowHeight, border, pixels, &header, src, RECT{}, fill, at) ||
        emptyRect(at.dest))
        return false;
    thread_local std::vector<uint8_t> scaled;
    if (!fitToDestination(out, pixels, header, at, scaled))
        return false;
    out.windowWidth = windowWidth;
    out.windowHeight = windowHeight;
    out.border = border;
    out.fill = fill;
    out.from = src;
    out.fromWidth = header.biWidth;
    out.fromHeight = header.biHeight;
    return true;
}

std::string CRender::m_F_s_DrawPrepared(QWidget* window, const PreparedPicture& picture) {
    if (!picture.valid)
        return {};
    // The destination is given whole (border included), so nothing is fitted again.
    const RECT& d = picture.dest;
    const int b = picture.border;
    return m_F_s_DrawPicture(window, b, picture.pixels.data(), &picture.header, picture.src, false, true,
                             RECT{d.left - b, d.top - b, d.right + b, d.bottom + b}, true);
}

bool CRender::m_F_b_ShowOnSurface(QWidget* window, const PreparedPicture& picture) {
    Impl& d = *m_pImpl;
    const BITMAPINFOHEADER& h = picture.header;
    if (!picture.valid || vm_nCanUseDD7.load() == 0 || !window || window != d.window.data() || !d.objectsExist() ||
        h.biWidth != d.header.biWidth || h.biHeight != d.header.biHeight ||
        h.biCompression != d.header.biCompression || !(picture.dest == d.lastDest))
        return false;
    const RECT& src = picture.src;
    const RECT fitSource {src.left, std::min(src.top, src.bottom), src.right, std::max(src.top, src.bottom)};
    // A picture the paint would scale again is left to the paint.
    if (!fitsDestination(fitSource, picture.dest))
        return false;
    // A surface that is gone is the paint's to report.
    return d.toSurface(picture.pixels.data(), h, fitSource, picture.dest);
}

RECT CRender::m_F_o_GetLastDest() const { return m_pImpl->lastDest; }

void CRender::m_S_ResetLastDest() { m_pImpl->lastDest = RECT{}; }

} // namespace MyLib
