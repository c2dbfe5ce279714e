#pragma once
// The grid's pure arithmetic: the layout strings, the pane rectangles and the digital zoom of a
// pane's source rectangle. No widgets, so the rules are tested as tables.

#include <common/WinRecords.h>

#include <string>
#include <vector>

namespace dud::player::internal {

struct PaneSpan {
    int first = 0;   // first and last cell covered, row-major from 0
    int last = 0;
};

struct GridLayout {
    unsigned columns = 1;
    unsigned rows = 1;
    unsigned panes = 0;
    std::vector<PaneSpan> spans;   // one per pane
};

// "columns,rows,panes" optionally followed by ";first_last,first_last,...". A span that did not
// parse takes the pane's own cell; missing spans too. Spans are kept inside the cell grid.
GridLayout parseLayout(const std::string& text);

// Pane rectangles for a client of width x height: cells share the remainder pixels, the first
// columns (rows) one pixel wider (taller).
std::vector<RECT> paneRects(const GridLayout& layout, int width, int height);

// What the zoom works on: picture size, view client size, whether proportions are kept.
struct ZoomFrame {
    int pictureWidth = 0;
    int pictureHeight = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    bool byScale = false;
};

// Shifts the rectangle back into the picture (left edge first, then the right edge).
void clampSource(RECT& src, int pictureWidth, int pictureHeight);
// Zooms in one step centred towards the client point; false when the stop was reached.
bool zoomIn(RECT& src, const ZoomFrame& frame, int x, int y);
// Zooms out one step; false when nothing needs repainting.
bool zoomOut(RECT& src, const ZoomFrame& frame);

} // namespace dud::player::internal
