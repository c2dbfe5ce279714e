/*
 * Turns a fisheye picture in YV12 into flattened views, also in YV12, on the CPU. A mode picks a
 * layout of view rectangles, and each output pixel is traced through its view and the lens
 * polynomial to a source position. m_F_b_Init must succeed before m_F_b_Dewrap does any work, and
 * m_F_b_CheckParameter tells whether the current setup still fits a lens record. The traced
 * positions are kept in a table that is rebuilt only after mapValid is cleared, so a frame with
 * unmoved views costs only sampling and colour conversion. Rows are shared between threads that
 * write separate parts of the buffers.
 */
#include <brasko/CDewraping.h>

#include "DewarpGeometry.h"

#include <brasko/ColourConversions.h>
#include <platform/CancelToken.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace dud::brasko::internal {

namespace {

ViewRect cell(int col, int row, int cols, int rows, ViewKind kind) {
    // Columns counted from the right, rows from the top.
    const float w = 2.0f / float(cols), h = 2.0f / float(rows);
    // With 3 columns w is 2/3, so column 0 spans 1/3 to 1 and column 2 spans -1 to -1/3.
    const float right = 1.0f - float(col) * w, top = 1.0f - float(row) * h;
    return {right - w, top, right, top - h, kind};
}

// Fills column by column, so indices run down the rightmost column first. In grid(3, 3, 4) index 4
// is column 1, row 1, the middle cell; a circleView of -1 matches no index and leaves all cells
// perspective.
std::vector<ViewRect> grid(int cols, int rows, int circleView) {
    std::vector<ViewRect> views;
    for (int col = 0; col < cols; ++col)
        for (int row = 0; row < rows; ++row) {
            const int i = int(views.size());
            views.push_back(cell(col, row, cols, rows, i == circleView ? ViewKind::Circle : ViewKind::Perspective));
        }
    return views;
}

// Brings an angle into [-pi, pi). fmod keeps the sign of its argument, hence the extra turn for
// negative remainders: 3pi/2 becomes 5pi/2, then pi/2, and returns as -pi/2.
float wrapPi(float a) {
    const float twoPi = 2.0f * kPi;
    a = std::fmod(a + kPi, twoPi);
    if (a < 0)
        a += twoPi;
    return a - kPi;
}

// Horner form of a fourth-degree polynomial without a constant term: p[0] belongs to the fourth
// power, and 0 maps to 0, so the lens axis stays on the centre.
float lensPoly(const LensConstants& k, float v) {
    return (((k.p[0] * v + k.p[1]) * v + k.p[2]) * v + k.p[3]) * v;
}

} // namespace

// Rectangles are left, top, right, bottom in -1..1 with y pointing up. A view's position in the
// list is also its index into the view states, so reordering a layout changes which pan position a
// view gets, and a layout may not exceed the nine states that m_F_b_Init fills. An unlisted mode
// gives an empty layout, for which m_F_b_Dewrap leaves the output untouched.
std::vector<ViewRect> layoutOf(int mode) {
    constexpr float third = 1.0f / 3.0f;
    using K = ViewKind;
    switch (mode) {
    case 1: return {{-1, 1, 1, -1, K::Circle}};
    case 2: return grid(2, 2, 0);
    case 3: return grid(3, 2, 0);
    // The circle takes the upper left two thirds in both directions; five perspective views fill
    // the right column and the bottom row around it.
    case 4:
        return {{third, 1, 1, third, K::Perspective},     {third, third, 1, -third, K::Perspective},
                {third, -third, 1, -1, K::Perspective},   {-1, 1, third, -third, K::Circle},
                {-third, -third, third, -1, K::Perspective}, {-1, -third, -third, -1, K::Perspective}};
    case 5: return grid(3, 3, 4);
    case 6: return {{-1, 1, 1, -1, K::Perspective}};
    case 7: return grid(2, 2, -1);
    case 8: return grid(3, 2, -1);
    case 9: return grid(3, 3, -1);
    case 10: return {{-1, 1, 1, -1, K::Mercator}};
    case 11: return {{-1, 1, 1, -1, K::Panorama}};
    case 13: return {{-1, 1, 1, 0, K::PanoramaFirst}, {-1, 0, 1, -1, K::PanoramaSecond}};
    default: return {};
    }
}

bool usesPanoramaShader(int mode) { return mode == 11 || mode == 13; }

// The division is an integer one, so the radius changes in jumps: widths above 640 give q = 1 and
// 520, while 640 gives q = 2 and 520 / 4 = 130.
float radiusFor(int width) {
    const int q = std::max(1, 1280 / std::max(1, width));
    return 520.0f / float(q * q);
}

// Folds the picture's size into the polynomial once, so that samplePoint gets its radius directly
// as a fraction of the texture's side.
LensConstants lensConstants(const Yqx_Def::CAM_FISHEYE_INFO_S& lens, int width, int height) {
    LensConstants k{};
    const float scale = radiusFor(width) / float(height) / 3.0f;
    k.p = {lens.P1 * scale, lens.P2 * scale, lens.P3 * scale, lens.P4 * scale};
    // Dividing by the diagonal keeps the aspect ratio: 1280 x 960 has a diagonal of 1600, so tu is
    // 0.8 and tv is 0.6.
    const float diag = std::sqrt(float(width) * float(width) + float(height) * float(height));
    k.tu = float(width) / diag;
    k.tv = float(height) / diag;
    // At the view's side edges x is plus or minus tu, so this ratio makes the Mercator view span
    // exactly -90 to 90 degrees.
    k.mercatorRatio = (kPi / 2.0f) / k.tu;
    k.panoramaFactor = kPi;
    return k;
}

// The product is applied to column vectors, so a ray is turned by b about y first, then by a about
// x, then by c about z. Changing the order of the factors changes where a panned view looks.
std::array<std::array<float, 3>, 3> rotationOf(const ViewState& v) {
    using M = std::array<std::array<float, 3>, 3>;
    const float ca = std::cos(v.a), sa = std::sin(v.a), cb = std::cos(v.b), sb = std::sin(v.b),
                cc = std::cos(v.c), sc = std::sin(v.c);
    const M rz{{{cc, sc, 0}, {-sc, cc, 0}, {0, 0, 1}}};
    const M rx{{{1, 0, 0}, {0, ca, sa}, {0, -sa, ca}}};
    const M ry{{{cb, 0, -sb}, {0, 1, 0}, {sb, 0, cb}}};
    auto mul = [](const M& a, const M& b) {
        M r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    r[i][j] += a[i][k] * b[k][j];
        return r;
    };
    return mul(mul(rz, rx), ry);
}

// Maps a point of a view (s and t in -1..1, t growing downwards) to texture coordinates, where
// 0.5, 0.5 is the lens centre. The result may lie outside the picture; the caller's tap checks
// sort that out.
void samplePoint(ViewKind kind, float s, float t, const ViewState& view, const LensConstants& k, float& u,
                 float& v) {
    const float x = s * k.tu, y = t * k.tv;
    // The circle view ignores pan and zoom. For a 4:3 picture the edges land at 0.6 * 0.8 and 0.8
    // * 0.6, both 0.48 from the centre, so nearly the whole square is shown.
    if (kind == ViewKind::Circle) {
        u = 0.5f + 0.6f * x;
        v = 0.5f + 0.8f * y;
        return;
    }
    if (kind == ViewKind::Panorama || kind == ViewKind::PanoramaFirst || kind == ViewKind::PanoramaSecond) {
        // The halves run at half the angular speed of the full panorama. The second one's offset
        // of 2pi is halved to pi, so its middle looks opposite to the first one's.
        const float f = kind == ViewKind::Panorama ? 1.0f : 0.5f;
        const float o = kind == ViewKind::PanoramaSecond ? 2.0f * k.panoramaFactor : 0.0f;
        const float phi = wrapPi(f * (o - k.panoramaFactor * k.tu * s));
        // The top of the view (t = -1) gives 1.56 and the bottom (t = 1) gives 0.36, so the upper
        // edge comes from further out on the lens and the axis itself is not reached.
        const float radial = 0.6f * (1.6f - t);
        const float r = lensPoly(k, radial);
        u = 0.5f + r * std::cos(phi);
        v = 0.5f + r * std::sin(phi);
        return;
    }
    // The zoom is the ray's depth: a larger value brings the rays closer to the axis and so
    // magnifies.
    std::array<float, 3> ray{x, y, view.zoom};
    if (kind == ViewKind::Mercator) {
        const float lambda = wrapPi(x * k.mercatorRatio);
        ray = {std::sin(lambda), y, std::cos(lambda)};
    }
    const auto m = rotationOf(view);
    std::array<float, 3> r{};
    for (int i = 0; i < 3; ++i)
        r[i] = ray[0] * m[i][0] + ray[1] * m[i][1] + ray[2] * m[i][2];
    const float len = std::sqrt(r[0] * r[0] + r[1] * r[1]);
    // A ray along the axis has no direction in the picture plane; returning the centre avoids
    // dividing zero by zero below.
    if (len <= 0.0f) {
        u = v = 0.5f;
        return;
    }
    // atan2 rather than a plain quotient, so that rays turned more than 90 degrees from the axis
    // still get their true angle.
    const float theta = std::atan2(len, r[2]);
    const float rr = lensPoly(k, theta);
    u = 0.5f + rr * r[0] / len;
    v = 0.5f + rr * r[1] / len;
}

} // namespace dud::brasko::internal

using namespace dud::brasko::internal;

namespace {

constexpr int kMaxSide = kTextureSide;

// Sides must be even because the chroma planes hold half the columns and half the rows.
bool sizeOk(int width, int height) {
    return width >= 2 && height >= 2 && width <= kMaxSide && height <= kMaxSide && width % 2 == 0 &&
           height % 2 == 0;
}

// Runs body(first, end) over [0, rows) split between a few named workers.
void splitRows(int rows, size_t pixels, const std::function<void(int, int)>& body) {
    // Small pictures stay on the calling thread, and hardware_concurrency may report 0, which the
    // clamp raises to 1.
    const int workers =
        pixels < 65536 ? 1 : int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 4u));
    if (workers == 1) {
        body(0, rows);
        return;
    }
    std::vector<std::thread> threads;
    // Rounded up so that no row is left over. With 5 rows and 4 workers per is 2 and the last band
    // becomes [5, 5), so a body must accept an empty range.
    const int per = (rows + workers - 1) / workers;
    for (int w = 1; w < workers; ++w)
        threads.emplace_back([&body, w, per, rows] {
            dud::platform::setThreadName("DewarpRows");
            body(std::min(rows, w * per), std::min(rows, (w + 1) * per));
        });
    // The calling thread takes the first band itself and then joins the others; they hold
    // references to body, which must outlive them.
    body(0, std::min(rows, per));
    for (auto& t : threads)
        t.join();
}

// The top-left tap and the weights (of 256) of a bilinear sample at p of a line of n samples;
// false when p lies outside the line.
bool tap(float p, int n, int32_t& first, uint16_t& weight) {
    // Half a pixel beyond the outer sample centres still counts as inside. Written as a negation
    // so that a NaN position is refused too.
    if (!(p >= -0.5f && p <= float(n) - 0.5f))
        return false;
    int i = int(std::floor(p));
    // Keeps a right or lower neighbour for bilerp to read. With n = 4 and p = 3.2 the first tap is
    // 2 and the fraction clamps to 1, so the last sample is taken whole.
    i = std::clamp(i, 0, n - 2);
    const float f = std::clamp(p - float(i), 0.0f, 1.0f);
    first = i;
    // The weight can be 256 itself, which would not fit in eight bits.
    weight = uint16_t(std::lround(f * 256.0f));
    return true;
}

inline int bilerp(const uint8_t* plane, int stride, int32_t at, uint16_t fx, uint16_t fy) {
    const uint8_t* p = plane + at;
    const int top = p[0] * (256 - fx) + p[1] * fx;
    const int bottom = p[stride] * (256 - fx) + p[stride + 1] * fx;
    return top * (256 - fy) + bottom * fy; // of 65536 x 255
}

// Rounds to the nearest of 0..255 as a render target stores a colour (a library call per value
// would cost more than the rest of the pixel).
inline uint8_t unorm(float v) { return uint8_t(int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); }

} // namespace

CDewraping::CDewraping() : m_pImpl(std::make_unique<Impl>()) {}
CDewraping::~CDewraping() = default;
CDewraping::CDewraping(CDewraping&&) noexcept = default;
CDewraping& CDewraping::operator=(CDewraping&&) noexcept = default;

// Ready is cleared first, so after a refused size m_F_b_Dewrap returns false instead of working
// with the previous setup.
bool CDewraping::m_F_b_Init(Yqx_Def::CAM_FISHEYE_INFO_S info, int width, int height) {
    Impl& d = *m_pImpl;
    d.ready = false;
    if (!sizeOk(width, height))
        return false;
    d.mode = info.mode;
    d.width = width;
    d.height = height;
    d.lens = info;
    d.radius = radiusFor(width);
    const float cx = float(int(info.CenterX * float(width))), cy = float(int(info.CenterY * float(height)));
    const float cyh = float(int(info.CenterY * float(height)));
    // Start positions in source pixels, one for each possible view: the first two at the lens
    // centre, the others spread over quarter points of the picture.
    const float starts[9][2] = {{cx, cy},
                                {cx, cy},
                                {float(width / 4), cyh},
                                {float(3 * width / 4), cyh},
                                {float(width / 4), float(height / 4)},
                                {cx, float(height / 4)},
                                {float(3 * width / 4), float(height / 4)},
                                {float(width / 4), float(3 * height / 4)},
                                {cx, float(3 * height / 4)}};
    for (int i = 0; i < 9; ++i)
        d.views[size_t(i)] = {starts[i][0], starts[i][1], starts[i][0], starts[i][1], 1.0f, 1.0f, 0.1f, 0, 0};
    const size_t pixels = size_t(width) * size_t(height);
    d.rgb.assign(pixels * 4, 0);
    d.outY.assign(pixels, 0);
    d.outU.assign(pixels / 4, 0);
    d.outV.assign(pixels / 4, 0);
    d.map.assign(pixels, {});
    if (!m_F_b_InitGeometry(info.mode))
        return false;
    d.ready = true;
    return true;
}

// Swaps only the layout. The view states stay, so pan and zoom carry over a change of mode, while
// the table has to be rebuilt.
bool CDewraping::m_F_b_InitGeometry(int mode) {
    Impl& d = *m_pImpl;
    d.layout = layoutOf(mode);
    d.panoramaShader = usesPanoramaShader(mode);
    d.mapValid = false;
    return true;
}

// True means that m_F_b_Init has to run, since a new size or lens is taken over only there. A
// change of mode alone is handled here and returns false.
bool CDewraping::m_F_b_CheckParameter(Yqx_Def::CAM_FISHEYE_INFO_S info, int width, int height) {
    Impl& d = *m_pImpl;
    if (!d.ready)
        return true;
    if (info.mode == d.mode) {
        // A width or height of zero or less counts as unchanged.
        const bool sameSize = (width == d.width && height == d.height) || width <= 0 || height <= 0;
        const Yqx_Def::CAM_FISHEYE_INFO_S& l = d.lens;
        const bool sameLens = info.CenterX == l.CenterX && info.CenterY == l.CenterY && info.P1 == l.P1 &&
                              info.P2 == l.P2 && info.P3 == l.P3 && info.P4 == l.P4;
        return !(sameSize && sameLens);
    }
    if (!m_F_b_InitGeometry(info.mode))
        return true;
    d.mode = info.mode;
    return false;
}

// Takes only the steps from the caller's record; the mode and lens used are the ones stored
// earlier. Returns false, with nothing written, before a successful m_F_b_Init or when a pointer
// is null.
bool CDewraping::m_F_b_Dewrap(const unsigned char* src, unsigned char* dst, Yqx_Def::CAM_FISHEYE_INFO_S* info) {
    Impl& d = *m_pImpl;
    if (!d.ready || !src || !dst || !info)
        return false;
    const int w = d.width, h = d.height;
    const int viewCount = int(d.layout.size());

    // 1. Steps, for every view of the layout, then cleared in the caller's record.
    if (info->panStepX || info->panStepY || info->reset == 1 || info->zoomStep != 0.0f) {
        const float lcx = float(int(d.lens.CenterX * float(w))), lcy = float(int(d.lens.CenterY * float(h)));
        for (int i = 0; i < viewCount; ++i) {
            ViewState& v = d.views[size_t(i)];
            // A reset wins over pan and zoom steps given in the same record.
            if (info->reset == 1) {
                v.x = v.startX;
                v.y = v.startY;
                v.zoom = v.startZoom;
                continue;
            }
            v.x += float(info->panStepX);
            v.y += float(info->panStepY);
            v.zoom = std::clamp(v.zoom + info->zoomStep, 0.5f, 1.5f);
            const float dx = v.x - lcx, dy = v.y - lcy;
            const float dist = std::sqrt(dx * dx + dy * dy);
            // Pulls a view that left the lens circle back along its own direction: with a radius
            // of 130, an offset of (200, 0) becomes (130, 0).
            if (dist >= d.radius && dist > 0) {
                v.x = lcx + dx * d.radius / dist;
                v.y = lcy + dy * d.radius / dist;
            }
        }
        // Cleared so that passing the same record with the next frame does not move the views
        // again.
        info->panStepX = info->panStepY = info->reset = 0;
        info->zoomStep = 0;
        d.mapValid = false;
    }

    // 2. Angles.
    const float cx = d.lens.CenterX * float(w), cy = d.lens.CenterY * float(h);
    for (int i = 0; i < viewCount; ++i) {
        ViewState& v = d.views[size_t(i)];
        const float dx = v.x - cx, dy = v.y - cy;
        const float dist = std::sqrt(dx * dx + dy * dy);
        float b = 0, c = 0;
        if (dist > 0) { // on the lens centre the view looks along the axis
            // Distance becomes tilt: a view at the full radius looks 90 degrees off the axis, one
            // at half the radius 45 degrees. The sign tells left of the centre from right, and b
            // below switches sign with it.
            c = (dist / d.radius) * 3.1415916f / 2.0f * (v.x < cx ? 1.0f : -1.0f);
            const float asinB = std::asin(std::clamp(dy / dist, -1.0f, 1.0f));
            b = cx > v.x ? asinB : -asinB;
        }
        // Exact comparison is enough: unmoved views repeat the same arithmetic and get the same
        // values, so the table survives.
        if (v.b != b || v.c != c)
            d.mapValid = false;
        v.b = b;
        v.c = c;
    }
    if (viewCount == 0)
        return true;

    // 3. The look-up table, when anything it depends on changed.
    if (!d.mapValid) {
        const LensConstants k = lensConstants(d.lens, w, h);
        const int o = int(std::fabs(float(w - kTextureSide)) / 2.0f - (0.5f - d.lens.CenterX) * float(w));
        // The picture's rows sit centred in the square texture. A v of 0.5 therefore ends at h / 2
        // - 0.5, midway between the two middle rows.
        const int rowOffset = (kTextureSide - h) / 2;
        const int cw = w / 2, ch = h / 2;
        splitRows(h, size_t(w) * size_t(h), [&](int first, int end) {
            for (int py = first; py < end; ++py) {
                const float ny = 1.0f - (float(py) + 0.5f) / float(h) * 2.0f;
                for (int px = 0; px < w; ++px) {
                    Impl::Tap& tp = d.map[size_t(py) * size_t(w) + size_t(px)];
                    // Cleared first because the sampling step reads a negative y as "no source"
                    // and paints black; that must hold for pixels outside all views or beyond the
                    // picture.
                    tp = {};
                    const float nx = (float(px) + 0.5f) / float(w) * 2.0f - 1.0f;
                    for (int i = 0; i < viewCount; ++i) {
                        const ViewRect& r = d.layout[size_t(i)];
                        // One edge of each pair is exclusive, so a pixel on a shared border
                        // belongs to a single view.
                        if (!(nx >= r.left && nx < r.right && ny <= r.top && ny > r.bottom))
                            continue;
                        const float s = -1.0f + 2.0f * (nx - r.left) / (r.right - r.left);
                        const float t = -1.0f + 2.0f * (r.top - ny) / (r.top - r.bottom);
                        float u = 0, v = 0;
                        samplePoint(r.kind, s, t, d.views[size_t(i)], k, u, v);
                        int32_t x0 = 0, y0 = 0, c0 = 0, r0 = 0;
                        // Luma and chroma must all hit the picture before the offsets are stored;
                        // a partial hit leaves y negative and the pixel black.
                        if (tap(u * kTextureSide - 0.5f - float(o), w, x0, tp.yfx) &&
                            tap(v * kTextureSide - 0.5f - float(rowOffset), h, y0, tp.yfy) &&
                            tap(u * (kTextureSide / 2) - 0.5f - float(o / 2), cw, c0, tp.cfx) &&
                            tap(v * (kTextureSide / 2) - 0.5f - float(rowOffset / 2), ch, r0, tp.cfy)) {
                            tp.y = y0 * w + x0;
                            tp.c = r0 * cw + c0;
                        }
                        break;
                    }
                }
            }
        });
        d.mapValid = true;
    }

    // 4. Sampling and the colour path of the graphics card, into RGB32 rows top-down.
    const uint8_t* sy = src;
    const uint8_t* sv = src + size_t(w) * size_t(h);      // YV12: V before U
    const uint8_t* su = sv + size_t(w / 2) * size_t(h / 2);
    splitRows(h, size_t(w) * size_t(h), [&](int first, int end) {
        constexpr float kScale = 1.0f / (65536.0f * 255.0f);
        for (int py = first; py < end; ++py) {
            uint8_t* out = d.rgb.data() + size_t(py) * size_t(w) * 4;
            const Impl::Tap* tp = d.map.data() + size_t(py) * size_t(w);
            for (int px = 0; px < w; ++px, out += 4, ++tp) {
                // Four zero bytes are black in RGB32.
                if (tp->y < 0) {
                    std::memset(out, 0, 4);
                    continue;
                }
                const float Y = float(bilerp(sy, w, tp->y, tp->yfx, tp->yfy)) * kScale;
                const float U = float(bilerp(su, w / 2, tp->c, tp->cfx, tp->cfy)) * kScale;
                const float V = float(bilerp(sv, w / 2, tp->c, tp->cfx, tp->cfy)) * kScale;
                // The constants fold the video-range offsets into one term. Luma 235 with neutral
                // chroma 128 gives about 1.003 for red, which unorm clamps to 255.
                out[2] = unorm(1.1643f * Y + 1.5958f * V - 0.870669f);
                out[1] = unorm(1.1643f * Y - 0.39173f * U - 0.8129f * V + 0.529546f);
                out[0] = unorm(1.1643f * Y + 2.017f * U - 1.08127f);
                out[3] = 0;
            }
        }
    });

    // 5. Back to YV12: the conversion reads its source bottom-up, so the rows are reversed again
    // on the way out.
    // Converted in bands of row pairs over the workers: output rows [a, b) come from the memory
    // rows [h - b, h - a), the same bytes as one whole call.
    const int cw = w / 2, ch = h / 2;
    // Split by row pairs, not rows, so that no chroma row is shared by two workers. With h = 480
    // and four workers, the first band writes output rows 0 to 119 from memory rows 360 to 479.
    splitRows(ch, size_t(w) * size_t(h), [&](int firstPair, int endPair) {
        const int a = 2 * firstPair, b = 2 * endPair;
        if (b > a)
            gLib_S_RGB32_to_YV12(d.outY.data() + size_t(a) * w, d.outU.data() + size_t(firstPair) * cw,
                                 d.outV.data() + size_t(firstPair) * cw, d.rgb.data() + size_t(h - b) * w * 4, w,
                                 b - a);
    });
    // The output is first written here, after the last read of src, so both may be the same
    // buffer. V precedes U, as in the input.
    uint8_t* dy = dst;
    uint8_t* dv = dst + size_t(w) * size_t(h);
    uint8_t* du = dv + size_t(cw) * size_t(ch);
    for (int r = 0; r < h; ++r)
        std::memcpy(dy + size_t(r) * w, d.outY.data() + size_t(h - 1 - r) * w, size_t(w));
    for (int r = 0; r < ch; ++r) {
        std::memcpy(dv + size_t(r) * cw, d.outV.data() + size_t(ch - 1 - r) * cw, size_t(cw));
        std::memcpy(du + size_t(r) * cw, d.outU.data() + size_t(ch - 1 - r) * cw, size_t(cw));
    }
    return true;
}
