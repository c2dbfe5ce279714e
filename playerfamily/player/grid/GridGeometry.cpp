/*
 * Turns a layout string into cell spans and the spans into pane rectangles, and resizes and moves
 * the source rectangle of a digital zoom. No state is kept between calls: the zoom functions
 * change the caller's rectangle in place, and a step that returns true ends in clampSource.
 * paneRects divides by the column and row counts, so it relies on the minimum of 1 that
 * parseLayout gives both.
 */
#include "GridGeometry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dud::player::internal {

namespace {

void offset(RECT& r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

RECT whole(const ZoomFrame& f) { return RECT{0, 0, f.pictureWidth, f.pictureHeight}; }

bool usable(const ZoomFrame& f) {
    return f.pictureWidth > 0 && f.pictureHeight > 0 && f.clientWidth > 0 && f.clientHeight > 0;
}

// The shift that brings the point to the centre, in picture pixels (float, as the offset is
// truncated only when applied).
void centreShift(const RECT& src, const ZoomFrame& f, int x, int y, float& dx, float& dy) {
    dx = float(x - f.clientWidth / 2) / (float(f.clientWidth) / float(src.width()));
    dy = float(y - f.clientHeight / 2) / (float(f.clientHeight) / float(src.height()));
}

} // namespace

GridLayout parseLayout(const std::string& text) {
    GridLayout layout;
    int columns = 0, rows = 0, panes = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d", &columns, &rows, &panes) != 3)
        columns = rows = panes = 0;
    layout.columns = unsigned(std::clamp(columns, 1, 64));
    layout.rows = unsigned(std::clamp(rows, 1, 64));
    layout.panes = unsigned(std::clamp(panes, 0, 64 * 64));
    const int cells = int(layout.columns * layout.rows);
    const char* list = std::strchr(text.c_str(), ';');
    const char* pos = list ? list + 1 : nullptr;
    for (int j = 0; j < int(layout.panes); ++j) {
        PaneSpan span{j, j};
        if (pos) {
            // The -1 marks a number that sscanf did not fill in. With "2,2,3;0_1,2" pane 0 covers
            // cells 0 to 1, pane 1 finds only the 2 and covers that cell alone, and pane 2 has no
            // entry left and takes its own cell 2.
            int first = -1, last = -1;
            std::sscanf(pos, "%d_%d", &first, &last);
            span.first = first < 0 ? j : first;
            span.last = last < 0 ? span.first : last;
            const char* comma = std::strchr(pos, ',');
            pos = comma ? comma + 1 : nullptr;
        }
        span.first = std::clamp(span.first, 0, cells - 1);
        // Uses the already clamped first as lower limit, so a reversed span such as 3_1 shrinks to
        // cell 3.
        span.last = std::clamp(span.last, span.first, cells - 1);
        layout.spans.push_back(span);
    }
    return layout;
}

std::vector<RECT> paneRects(const GridLayout& layout, int width, int height) {
    const int cols = int(layout.columns), rows = int(layout.rows);
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int cw = width / cols, wideCols = width % cols;
    const int ch = height / rows, tallRows = height % rows;
    // Left edge of column c: a width of 100 in 3 columns gives edges 0, 34, 67 and 100, so
    // neighbours meet without a gap.
    auto x = [&](int c) { return c * cw + std::min(c, wideCols); };
    auto y = [&](int r) { return r * ch + std::min(r, tallRows); };
    std::vector<RECT> rects;
    rects.reserve(layout.spans.size());
    for (const PaneSpan& s : layout.spans) {
        const int r0 = s.first / cols, c0 = s.first % cols;
        const int r1 = s.last / cols, c1 = s.last % cols;
        rects.push_back(RECT{x(c0), y(r0), x(c1 + 1), y(r1 + 1)});
    }
    return rects;
}

// Moves the rectangle without resizing it, so both edges can hold only if it already fits the
// picture.
void clampSource(RECT& src, int W, int H) {
    if (src.left < 0)
        offset(src, -src.left, 0);
    if (src.left > W - src.width())
        offset(src, W - src.right, 0);
    if (src.top < 0)
        offset(src, 0, -src.top);
    if (src.top > H - src.height())
        offset(src, 0, H - src.bottom);
}

bool zoomIn(RECT& src, const ZoomFrame& f, int x, int y) {
    if (!usable(f) || src.width() <= 0 || src.height() <= 0)
        return false;
    const int W = f.pictureWidth, H = f.pictureHeight, cw = f.clientWidth, ch = f.clientHeight;
    float dx = 0, dy = 0;
    if (!f.byScale) {
        const int stepX = W / 20, stepY = H / 20;
        if (src.height() <= stepY || src.width() <= stepX)
            return false;
        centreShift(src, f, x, y, dx, dy);
        offset(src, int(dx), int(dy));
        const int w0 = src.width();
        src.left += stepX / 2;
        src.right -= stepX / 2;
        src.top += stepY / 2;
        src.bottom -= stepY / 2;
        if (src.width() <= 0)
            return false;
        const float g = float(w0) / float(src.width());
        // Undoes the centring, scaled to the new size, so the picture point under the cursor stays
        // put. For a whole 1920x1080 picture in a 960x540 client and x = 720, dx is 480, the width
        // drops to 1824 and the shift back is about 456: picture column 1440 is under the cursor
        // before and after.
        offset(src, int(-dx / g), int(-dy / g));
        clampSource(src, W, H);
        return true;
    }
    if (ch / 10 >= src.height() || cw / 10 >= src.width())
        return false;
    // The first step from the whole picture cuts it to the client's proportions: 1920x1080 in a
    // square client becomes 1080x1080, losing its right part.
    if (src.width() == W && src.height() == H) {
        const double r = double(std::abs(cw)) / double(std::abs(ch));
        if (H * r > W)
            src.bottom = src.top + int(W / r);
        else
            src.right = src.left + int(H * r);
    }
    centreShift(src, f, x, y, dx, dy);
    offset(src, int(dx), int(dy));
    const int w0 = src.width();
    const int stepX = src.width() / 10, stepY = src.height() / 10;
    src.left += stepX;
    src.right -= stepX;
    src.top += stepY;
    src.bottom -= stepY;
    if (src.width() <= 0)
        return false;
    const float g = float(w0) / float(src.width());
    offset(src, int(-dx / g), int(-dy / g));
    // The separate truncation of stepX and stepY would let the proportions drift, so the height is
    // derived from the width.
    src.bottom = src.top + src.width() * ch / cw;
    clampSource(src, W, H);
    return true;
}

bool zoomOut(RECT& src, const ZoomFrame& f) {
    if (!usable(f))
        return false;
    const int W = f.pictureWidth, H = f.pictureHeight;
    const int sw = src.width(), sh = src.height();
    if (!f.byScale) {
        if (!(sh < H || sw < W))
            return false;
        // H / 40 equals half of zoomIn's H / 20 step, also after truncation, so one step out
        // restores the size before one step in.
        src.top -= H / 40;
        src.bottom += H / 40;
        src.left -= W / 40;
        src.right += W / 40;
        clampSource(src, W, H);
        return true;
    }
    if (!(sh < H && sw < W)) {
        src = whole(f);
        return false;
    }
    src.left -= sw / 10;
    src.top -= sh / 10;
    src.bottom += sh / 10;
    src.right += sw / 10;
    // One side outgrowing the picture is enough to return to the whole: at 1080 lines, a 1036 high
    // source grows to 1242 and is reset.
    if (src.height() > H || src.width() > W)
        src = whole(f);
    else
        src.bottom = src.top + f.clientHeight * src.width() / f.clientWidth;
    clampSource(src, W, H);
    return true;
}

} // namespace dud::player::internal
