#include <common/CRender.h>

#include <platform/PictureView.h>
#include <platform/YuvKernels.h>

#include <common/CSFunc.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>

struct stDef_RenderGL {
    QPointer<QWidget> window;          // the widget the objects serve
    QPointer<dud::platform::PictureView> view;      // the OpenGL objects, a child of `window`
    bool made = false;                 // the objects were made (a vanished view is a failure)
};

std::atomic<int32_t> CRender::vm_nCanUseDD7{1};

namespace {

// Larger pictures are refused: their sizes could not come from a real decoder and their
// byte counts would overflow.
constexpr int32_t kMaxSide = 16384;

// The kept header of a renderer that has drawn nothing: every field 0.
constexpr BITMAPINFOHEADER kZeroHeader = [] {
    BITMAPINFOHEADER h;
    h.biSize = 0;
    h.biPlanes = 0;
    return h;
}();

bool emptyRect(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Whether pictures go through OpenGL: the platform's rule (a hardware renderer, or the
// environment's choice).
bool openGLAvailable() {
    return dud::platform::picturePath() == dud::platform::PicturePath::OpenGL;
}

bool isYV12(const BITMAPINFOHEADER& h) {
    return h.biCompression == CRender::vs_nFccYV12;
}

// The request's header describes a picture this renderer can read: YV12 of even, positive
// size, or BI_RGB rows of 24 or 32 bits.
bool drawableHeader(const BITMAPINFOHEADER& h) {
    if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || std::abs(h.biHeight) > kMaxSide)
        return false;
    if (isYV12(h))
        return h.biHeight > 0 && h.biWidth % 2 == 0 && h.biHeight % 2 == 0;
    return h.biCompression == BI_RGB && (h.biBitCount == 24 || h.biBitCount == 32);
}

QRect toQRect(const RECT& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

} // namespace

CRender::CRender() : pm_pGL(std::make_unique<stDef_RenderGL>()) {
    m_stKeptHeader = kZeroHeader;
}

CRender::~CRender() {
    m_S_UninitDD7();
}

void CRender::m_S_UninitDD7() {
    if (dud::platform::PictureView* view = pm_pGL->view.data())
        view->retire();
    pm_pGL->view = nullptr;
    pm_pGL->made = false;
    m_stKeptHeader = kZeroHeader;
    pm_pGL->window = nullptr;
    m_rcLastDest = RECT{};
    m_memRGB.m_S_DelMem();
    m_memSmall.m_S_DelMem();
}

int32_t CRender::m_F_n_InitDD7() {
    if (vm_nCanUseDD7.load() == 0)
        return 1;
    QWidget* window = pm_pGL->window.data();
    if (!window || !openGLAvailable()) {
        CSFunc::s_S_Debug("CRender: OpenGL err=no context on platform %s",
                          qPrintable(QGuiApplication::platformName()));
        return 0;
    }
    pm_pGL->view = new dud::platform::PictureView(window, m_stKeptHeader.biWidth, m_stKeptHeader.biHeight);
    pm_pGL->made = true;
    return 1;
}

int32_t CRender::m_F_n_CalShowRect(RECT src, RECT& dest) {
    // 64-bit products: a ratio of a huge rectangle must not overflow.
    const int64_t sw = src.width(), sh = src.height();
    const int64_t dw = dest.width(), dh = dest.height();
    if (sh == 0 || dh == 0)
        return 0;
    const int64_t s = std::llabs(sw * 100 / sh);
    const int64_t d = std::llabs(dw * 100 / dh);
    if (std::llabs(s - d) < 5 || s == 0)
        return 0;
    const int64_t w = dh * s / 100;
    if (w > dw) {
        const int64_t newHeight = dw * 100 / s;
        dest.top += int32_t((dh - newHeight) / 2);
        dest.bottom = dest.top + int32_t(newHeight);
    } else if (w < dw) {
        dest.left += int32_t((dw - w) / 2);
        dest.right = dest.left + int32_t(w);
    }
    return 1;
}

void CRender::m_S_FillBackground(QWidget* window, int32_t margin, const RECT* area) {
    QPainter painter(window);
    if (area) {
        painter.fillRect(toQRect(*area), Qt::black);
        return;
    }
    const QRect client = window->rect().adjusted(margin, margin, -margin, -margin);
    painter.fillRect(client, Qt::black);
}

bool CRender::m_F_b_DrawPicture(stDef_DrawInfo info) { return m_F_b_Draw(info, false); }

bool CRender::m_F_b_DrawOnSurface(const stDef_DrawInfo& info) {
    return pm_pGL->view && info.hWnd == pm_pGL->window.data() && m_F_b_Draw(info, true);
}

bool CRender::m_F_b_Draw(stDef_DrawInfo info, bool surfaceOnly) {
    if (!info.pBits || !info.pHeader || info.pHeader->biWidth == 0 || info.pHeader->biHeight == 0 ||
        !info.hWnd || !drawableHeader(*info.pHeader)) {
        if (!surfaceOnly)
            m_S_UninitDD7();
        return false;
    }
    const BITMAPINFOHEADER& header = *info.pHeader;
    bool keepAspect = false;
    RECT dest = info.rcDest;
    if (emptyRect(dest)) {
        dest = RECT{0, 0, info.hWnd->width(), info.hWnd->height()};
        keepAspect = !info.bFill;
    }
    if (emptyRect(dest))
        return false;
    // Only the part of the picture that exists is shown.
    const int32_t pictureHeight = std::abs(header.biHeight);
    info.rcSrc.left = std::max(info.rcSrc.left, 0);
    info.rcSrc.top = std::max(info.rcSrc.top, 0);
    info.rcSrc.right = std::min(info.rcSrc.right, header.biWidth);
    info.rcSrc.bottom = std::min(info.rcSrc.bottom, pictureHeight);
    if (emptyRect(info.rcSrc))
        return false;

    if (surfaceOnly && (vm_nCanUseDD7.load() == 0 || !info.bUseDD7 || !isYV12(header)))
        return false;
    if (vm_nCanUseDD7.load() != 0 && info.bUseDD7 && isYV12(header) && !openGLAvailable()) {
        CSFunc::s_S_Debug("CRender: drawing with QPainter on platform %s",
                          qPrintable(QGuiApplication::platformName()));
        vm_nCanUseDD7.store(0);
    }
    if (vm_nCanUseDD7.load() == 0 || !info.bUseDD7 || !isYV12(header)) {
        // The painter path draws under the child, so the OpenGL objects go.
        if (dud::platform::PictureView* view = pm_pGL->view.data()) {
            view->retire();
            pm_pGL->view = nullptr;
            pm_pGL->made = false;
            m_rcLastDest = RECT{};
        }
        return m_F_b_DrawPainter(info, dest, keepAspect);
    }
    return m_F_b_DrawGL(info, dest, keepAspect, surfaceOnly);
}

bool CRender::m_F_b_DrawGL(const stDef_DrawInfo& info, RECT dest, bool keepAspect, bool surfaceOnly) {
    const int32_t m = info.nMargin;
    dest = RECT{dest.left + m, dest.top + m, dest.right - m, dest.bottom - m};
    if (keepAspect)
        m_F_n_CalShowRect(info.rcSrc, dest);
    // Much larger than its place, the picture is thinned as it is copied: less to upload, and
    // the texture filter sees about the same pixels.
    stDef_Thinning thin;
    const bool thinned = s_F_b_Thinning(info.rcSrc, dest, *info.pHeader, thin);
    const BITMAPINFOHEADER& header = thinned ? thin.header : *info.pHeader;
    const bool rebuild = info.hWnd != pm_pGL->window.data() || header.biWidth != m_stKeptHeader.biWidth ||
                         header.biHeight != m_stKeptHeader.biHeight || (pm_pGL->made && !pm_pGL->view);
    if (surfaceOnly && (rebuild || !pm_pGL->view || !(dest == m_rcLastDest)))
        return false;
    if (rebuild) {
        m_S_UninitDD7();
        pm_pGL->window = info.hWnd;
        m_stKeptHeader = header;
    }
    if (!(dest == m_rcLastDest)) {
        m_rcLastDest = dest;
        m_S_FillBackground(info.hWnd, m, nullptr);
    }
    // The child is made after the background is painted: the widget's painter must be done
    // before a new OpenGL child joins the window.
    if (rebuild)
        m_F_n_InitDD7();
    dud::platform::PictureView* view = pm_pGL->view.data();
    if (view) {
        int pitch = 0;
        uint8_t* surface = view->lock(pitch);
        if (!surface) {
            // The paint that follows reports it.
            if (surfaceOnly)
                return false;
            m_S_UninitDD7();
            // The third failed lock in a row turns OpenGL off for the process.
            if (vm_nFailCount >= 3)
                vm_nCanUseDD7.store(0);
            vm_nFailCount += 2;
            CSFunc::s_S_Debug("CRender: OpenGL surface lost (count %d)", vm_nFailCount);
            return false;
        }
        if (thinned)
            m_S_Decimate(info.pBits, *info.pHeader, info.rcSrc, thin.fx, thin.fy, header, surface);
        else
            m_S_CopyBmp(surface, pitch, info.pBits, header);
        view->unlock();
        const RECT src = thinned ? RECT{0, 0, header.biWidth, header.biHeight} : info.rcSrc;
        view->blit(QRect(src.left, src.top, src.width(), src.height()),
                   QRect(dest.left, dest.top, dest.width(), dest.height()));
        // Objects made again after a failure count as good once they have drawn: OpenGL that
        // fails every time must still reach the third failure in a row.
        if (view->painted())
            vm_nFailCount = 0;
        return true;
    }
    m_S_FillBackground(info.hWnd, 0, &dest);
    vm_nCanUseDD7.store(0);
    m_stKeptHeader = kZeroHeader;
    return false;
}

void CRender::m_S_CopyBmp(uint8_t* surface, int32_t pitch, const uint8_t* bits,
                          const BITMAPINFOHEADER& header) {
    const int32_t w = header.biWidth, h = header.biHeight;
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(surface + size_t(row) * size_t(pitch), bits + size_t(row) * size_t(w), size_t(w));
    uint8_t* out = surface + size_t(h) * size_t(pitch);
    const uint8_t* in = bits + size_t(w) * size_t(h);
    // V, then U: one row for every second picture row.
    for (int plane = 0; plane < 2; ++plane) {
        for (int32_t row = 0; row < h; row += 2) {
            std::memcpy(out, in, size_t(w / 2));
            out += pitch / 2;
            in += w / 2;
        }
    }
}

bool CRender::s_F_b_Thinning(const RECT& src, const RECT& dest, const BITMAPINFOHEADER& header,
                             stDef_Thinning& thin) {
    if (header.biCompression != vs_nFccYV12 || emptyRect(dest))
        return false;
    thin.fx = std::max(src.width() / dest.width(), 1);
    thin.fy = std::max(src.height() / dest.height(), 1);
    thin.header = header;
    thin.header.biWidth = src.width() / thin.fx & ~1;
    thin.header.biHeight = src.height() / thin.fy & ~1;
    thin.header.biSizeImage = uint32_t(thin.header.biWidth) * uint32_t(thin.header.biHeight) * 3 / 2;
    return (thin.fx > 1 || thin.fy > 1) && thin.header.biWidth >= 2 && thin.header.biHeight >= 2;
}

// Every fx-th column and fy-th row of the source rectangle of a YV12 picture, as a YV12 picture
// of `out`'s size: what a nearest-neighbour stretch to a much smaller destination keeps anyway.
void CRender::m_S_Decimate(const uint8_t* bits, const BITMAPINFOHEADER& header, RECT src, int32_t fx,
                           int32_t fy, const BITMAPINFOHEADER& out, uint8_t* dst) {
    const int32_t w = header.biWidth, h = header.biHeight;
    const int32_t ow = out.biWidth, oh = out.biHeight;
    const uint8_t* v = bits + size_t(w) * size_t(h);
    const uint8_t* u = v + size_t(w / 2) * size_t(h / 2);
    uint8_t* dy = dst;
    uint8_t* dv = dst + size_t(ow) * size_t(oh);
    uint8_t* du = dv + size_t(ow / 2) * size_t(oh / 2);
    for (int32_t r = 0; r < oh; ++r) {
        const uint8_t* row = bits + size_t(src.top + r * fy) * size_t(w) + src.left;
        for (int32_t c = 0; c < ow; ++c)
            dy[size_t(r) * ow + c] = row[size_t(c) * fx];
    }
    for (int32_t r = 0; r < oh / 2; ++r) {
        const size_t chromaRow = size_t((src.top + 2 * r * fy) / 2) * size_t(w / 2);
        for (int32_t c = 0; c < ow / 2; ++c) {
            const size_t at = chromaRow + size_t((src.left + 2 * c * fx) / 2);
            dv[size_t(r) * (ow / 2) + c] = v[at];
            du[size_t(r) * (ow / 2) + c] = u[at];
        }
    }
}

bool CRender::m_F_b_DrawPainter(const stDef_DrawInfo& info, RECT dest, bool keepAspect) {
    const int32_t m = info.nMargin;
    dest = RECT{dest.left + m, dest.top + m, dest.right - m, dest.bottom - m};
    if (keepAspect)
        m_F_n_CalShowRect(info.rcSrc, dest);
    QPainter painter(info.hWnd);
    if (!(dest == m_rcLastDest)) {
        m_rcLastDest = dest;
        painter.fillRect(info.hWnd->rect().adjusted(m, m, -m, -m), Qt::black);
    }
    if (emptyRect(dest))
        return true;
    if (info.pHeader->biCompression != BI_RGB)
        return m_F_b_DrawPainterYV12(info, dest, painter);

    const BITMAPINFOHEADER& header = *info.pHeader;
    const RECT src = info.rcSrc;
    if (header.biWidth != m_stKeptHeader.biWidth || header.biHeight != m_stKeptHeader.biHeight ||
        header.biBitCount != m_stKeptHeader.biBitCount) {
        m_stKeptHeader = header;
        m_memRGB.m_S_DelMem();
    }
    // DIB rows are padded to four bytes.
    const int32_t stride = (header.biWidth * header.biBitCount + 31) / 32 * 4;
    const QImage::Format format = header.biBitCount == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888;
    const int32_t w = header.biWidth;
    const int32_t h = std::abs(header.biHeight);
    const bool bottomUp = header.biHeight > 0;
    const QImage image(info.pBits, w, h, stride, format);
    if (bottomUp) {
        // Bottom-up rows: the source rectangle's rows flipped back upright, in the format the
        // painter scales fastest (cheaper than a flipped transform's generic path).
        const QRect sourceRows(src.left, h - src.bottom, src.width(), src.height());
        const QImage upright = image.copy(sourceRows).mirrored(false, true).convertToFormat(QImage::Format_RGB32);
        painter.drawImage(toQRect(dest), upright);
    } else {
        painter.drawImage(toQRect(dest), image, toQRect(src));
    }
    return true;
}

// A YV12 picture is scaled (nearest pixel, reading only the pixels kept) and converted into a
// destination-sized top-down 32-bit image, which the painter copies 1:1.
bool CRender::m_F_b_DrawPainterYV12(const stDef_DrawInfo& info, RECT dest, QPainter& painter) {
    const BITMAPINFOHEADER& header = *info.pHeader;
    using namespace dud::platform;
    const RECT& src = info.rcSrc;
    Yuv420Rect picture = yv12Rect(info.pBits, header.biWidth, header.biHeight, src.left, src.top, src.width(),
                                  src.height());
    if (picture.width == 0)
        return false;
    // Even sides for the chroma; the odd last column or row is not drawn.
    const int32_t w = (dest.width() + 1) & ~1, h = (dest.height() + 1) & ~1;
    if (picture.width != w || picture.height != h) {
        uint8_t* scaled = m_memSmall.m_F_p_MemAlloc(uint64_t(w) * uint64_t(h) * 3 / 2);
        if (!scaled || !yuv420ToYv12Nearest(picture, scaled, w, h))
            return false;
        picture = yv12Rect(scaled, w, h, 0, 0, w, h);
    }
    uint8_t* pixels = m_memRGB.m_F_p_MemAlloc(uint64_t(w) * uint64_t(h) * 4);
    if (!pixels || !yuv420ToBgra(picture, pixels, w * 4))
        return false;
    const QImage image(pixels, w, h, w * 4, QImage::Format_RGB32);
    painter.drawImage(QPoint(dest.left, dest.top), image, QRect(0, 0, dest.width(), dest.height()));
    return true;
}
