#include <common/GridGeometry.h>

#include <common/CSFunc.h>

#include <platform/LeadingNumber.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

namespace dud::common {

namespace {

void offset(RECT& r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

void inflate(RECT& r, int dx, int dy) {
    r.left -= dx;
    r.right += dx;
    r.top -= dy;
    r.bottom += dy;
}

bool hasPicture(const ZoomFrame& f) { return f.pictureWidth > 0 && f.pictureHeight > 0; }
bool hasClient(const ZoomFrame& f) { return f.clientWidth > 0 && f.clientHeight > 0; }

RECT whole(const ZoomFrame& f) { return RECT{0, 0, f.pictureWidth, f.pictureHeight}; }

// Reads the layout text the way the "%d,%d,%d" and "%d_%d" formats read it (blanks and a sign
// before each number, the separators exactly), except that a number outside the int range is no
// number rather than whatever the C library makes of it.
class LayoutScan {
public:
    explicit LayoutScan(std::string_view text) : m_text(text) {}

    struct Numbers {
        int got = 0;           // read before the first that is missing or out of range
        bool broken = false;   // a separator stood there but no number that fits followed it
    };

    // Reads `numbers` in turn, each after its separator, up to the first that is missing or
    // out of range.
    Numbers read(std::initializer_list<int*> numbers, char separator) {
        Numbers result;
        for (int* number : numbers) {
            if (result.got > 0) {
                if (m_pos >= m_text.size() || m_text[m_pos] != separator)
                    break;
                ++m_pos;
            }
            const std::optional<platform::LeadingNumber> n = platform::fittingLeadingInt(m_text.substr(m_pos));
            if (!n) {
                result.broken = result.got > 0;
                break;
            }
            *number = static_cast<int>(n->value);
            m_pos += n->end;
            ++result.got;
        }
        return result;
    }

    // Moves past the next `c` from `from`; false when there is none.
    bool skipPast(char c, size_t from) {
        const size_t at = m_text.find(c, from);
        m_pos = at == std::string_view::npos ? m_text.size() : at + 1;
        return at != std::string_view::npos;
    }

    size_t pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_text.size(); }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};


} // namespace

std::optional<GridLayout> parseLayout(std::string_view textIn, const LayoutRules& rules) {
    const bool repair = rules.faults == LayoutFaults::Repair;
    // The C library's reading ended at a NUL.
    const std::string_view text = textIn.substr(0, textIn.find('\0'));
    LayoutScan scan(text);
    int columns = 0, rows = 0, panes = 0;
    if (scan.read({&columns, &rows, &panes}, ',').got != 3) {
        if (!repair)
            return std::nullopt;
        columns = rows = panes = 0;
    }
    if (repair) {
        columns = std::clamp(columns, 1, rules.maxSide);
        rows = std::clamp(rows, 1, rules.maxSide);
        panes = std::clamp(panes, 0, rules.maxPanes);
    } else if (columns < 1 || rows < 1 || columns > rules.maxSide || rows > rules.maxSide || panes < 1 ||
               panes > rules.maxPanes) {
        return std::nullopt;
    }
    GridLayout layout;
    layout.columns = columns;
    layout.rows = rows;
    const int cells = columns * rows;
    bool listed = scan.skipPast(';', 0);
    for (int j = 0; j < panes; ++j) {
        PaneSpan span{j, j};
        // An empty rest of the list ends it: the remaining panes take their own cells.
        if (listed && !scan.atEnd()) {
            int first = -1, last = -1;
            const LayoutScan::Numbers s = scan.read({&first, &last}, '_');
            listed = scan.skipPast(',', scan.pos());
            // A last cell that is there but unreadable is a fault, not a span of one cell: only
            // a span without its '_' covers its first cell alone.
            if ((s.got < 1 || s.broken) && !repair)
                return std::nullopt;
            span.first = s.got < 1 || (repair && first < 0) ? j : first;
            span.last = s.got < 2 || (repair && last < 0) ? span.first : last;
        }
        if (repair) {
            span.first = std::clamp(span.first, 0, cells - 1);
            span.last = std::clamp(span.last, span.first, cells - 1);
        } else if (span.first < 0 || span.last < span.first || span.last >= cells) {
            return std::nullopt;
        }
        layout.spans.push_back(span);
    }
    return layout;
}

std::vector<RECT> paneRects(const GridLayout& layout, int width, int height) {
    std::vector<RECT> rects(layout.spans.size());
    if (layout.columns < 1 || layout.rows < 1)
        return rects;
    std::vector<RECT> cells(size_t(layout.columns) * size_t(layout.rows));
    CSFunc::s_S_CalWndRect(layout.rows, layout.columns, cells, RECT{0, 0, std::max(width, 0), std::max(height, 0)});
    const int count = int(cells.size());
    for (size_t i = 0; i < rects.size(); ++i) {
        const PaneSpan& s = layout.spans[i];
        if (s.first < 0 || s.last < s.first || s.last >= count)
            continue;   // not a span of this grid: an empty pane
        const RECT& first = cells[size_t(s.first)];
        const RECT& last = cells[size_t(s.last)];
        rects[i] = RECT{first.left, first.top, last.right, last.bottom};
    }
    return rects;
}

void holdInside(RECT& r, int W, int H) {
    if (r.left < 0)
        offset(r, -r.left, 0);
    if (r.right > W)
        offset(r, W - r.right, 0);
    if (r.top < 0)
        offset(r, 0, -r.top);
    if (r.bottom > H)
        offset(r, 0, H - r.bottom);
}

bool zoomIn(RECT& src, const ZoomFrame& f, int x, int y) {
    if (!hasPicture(f) || !hasClient(f) || src.width() <= 0 || src.height() <= 0)
        return false;
    const int W = f.pictureWidth, H = f.pictureHeight, cw = f.clientWidth, ch = f.clientHeight;
    RECT r = src;
    if (f.step == ZoomStep::ClientTenth) {
        if (ch / 10 >= r.height() || cw / 10 >= r.width())
            return false;
        // The first step from the whole picture takes the client's proportions.
        if (r.width() == W && r.height() == H) {
            const double ratio = double(cw) / double(ch);
            if (H * ratio > W)
                r.bottom = r.top + int(W / ratio);
            else
                r.right = r.left + int(H * ratio);
        }
    } else if (H / 20 >= r.height() || W / 20 >= r.width()) {
        return false;
    }
    // Bring the pointed picture point to the centre, shrink, then move it back under the pointer
    // by the shift scaled to the new size.
    const double dx = double(x - cw / 2) / (double(cw) / double(r.width()));
    const double dy = double(y - ch / 2) / (double(ch) / double(r.height()));
    offset(r, int(dx), int(dy));
    const int w0 = r.width();
    switch (f.step) {
    case ZoomStep::PictureFortieth:
        inflate(r, -(W / 40), -(H / 40));
        break;
    case ZoomStep::ClientTenth:
        inflate(r, -(r.width() / 10), -(r.height() / 10));
        break;
    }
    if (r.width() <= 0 || r.height() <= 0)
        return false;
    const double g = double(w0) / double(r.width());
    offset(r, int(-dx / g), int(-dy / g));
    if (f.step == ZoomStep::ClientTenth)
        r.bottom = r.top + r.width() * ch / cw;
    holdInside(r, W, H);
    src = r;
    return true;
}

bool zoomOut(RECT& src, const ZoomFrame& f) {
    if (!hasPicture(f))
        return false;
    const int W = f.pictureWidth, H = f.pictureHeight;
    const int sw = src.width(), sh = src.height();
    if (f.step == ZoomStep::ClientTenth) {
        if (!hasClient(f))
            return false;
        if (!(sh < H && sw < W)) {
            src = whole(f);
            return false;
        }
        inflate(src, sw / 10, sh / 10);
        if (src.height() > H || src.width() > W)
            src = whole(f);
        else
            src.bottom = src.top + f.clientHeight * src.width() / f.clientWidth;
        holdInside(src, W, H);
        return true;
    }
    if (sh >= H && sw >= W)
        return false;
    inflate(src, W / 40, H / 40);
    holdInside(src, W, H);
    return true;
}

RECT dragged(const RECT& start, int dx, int dy, const ZoomFrame& f) {
    RECT r = start;
    if (!hasClient(f))
        return r;
    offset(r, -dx * start.width() / f.clientWidth, -dy * start.height() / f.clientHeight);
    holdInside(r, f.pictureWidth, f.pictureHeight);
    return r;
}

} // namespace dud::common
