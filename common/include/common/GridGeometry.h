#pragma once
// The arithmetic of the video grids shared by the console wall, the console player's panes and the
// player's grid: layout strings, pane rectangles and the digital zoom of a picture's source
// rectangle. No widgets; each window passes in what its own rules differ in.

#include <common/TundrelExport.h>
#include <common/WinRecords.h>

#include <optional>
#include <string_view>
#include <vector>

namespace dud::common {

struct PaneSpan {
    int first = 0;   // first and last grid cell covered, row-major from 0
    int last = 0;
};

struct GridLayout {
    int columns = 1;
    int rows = 1;
    std::vector<PaneSpan> spans;   // one per pane
};

// What a layout text with faults gives.
enum class LayoutFaults {
    Repair = 1,   // keep going: bad numbers take defaults, spans are pulled into the grid
    Refuse,       // no layout at all
};

struct LayoutRules {
    LayoutFaults faults = LayoutFaults::Refuse;
    int maxSide = 16;    // columns and rows
    int maxPanes = 16;
};

// "columns,rows,panes" optionally followed by ";first_last,first_last,...", a span without its
// "_last" covering its first cell alone. Panes without a span take their own cell. A number that
// is no number or does not fit the int range is unreadable, never taken as missing.
// Refuse: nullopt unless columns and rows are 1..maxSide, panes 1..maxPanes and every span lies
// inside the grid with first <= last and a readable last cell after each '_'.
// Repair: never nullopt; an unreadable head gives one cell and no pane, sizes are clamped
// (0 panes allowed), an unreadable or negative first cell is the pane's own, an unreadable or
// negative last the first, and spans are clamped into the grid.
TUNDREL_EXPORT std::optional<GridLayout> parseLayout(std::string_view text, const LayoutRules& rules);

// Pane rectangles for a client of width x height (negative as 0): cells share the remainder
// pixels, the first columns (rows) one pixel wider (taller); a pane covers its span's cells.
TUNDREL_EXPORT std::vector<RECT> paneRects(const GridLayout& layout, int width, int height);

// How one zoom step is sized.
enum class ZoomStep {
    PictureFortieth = 1,     // a fortieth of the picture off each side
    ClientTenth,             // a tenth of the rectangle off each side, kept to the client's proportions
};

// What the zoom works on: picture size, view client size and the step rule.
struct ZoomFrame {
    int pictureWidth = 0;
    int pictureHeight = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    ZoomStep step = ZoomStep::PictureFortieth;
};

// Shifts the rectangle into the picture (left edge first, then the right; top, then bottom)
// without changing its size: one wider than the picture keeps a negative left edge.
TUNDREL_EXPORT void holdInside(RECT& src, int pictureWidth, int pictureHeight);

// One step in, keeping the picture point under client point (x, y) in place. False, with `src`
// unchanged, when the rectangle is at its stop (1/20 of the picture in either direction; a
// tenth of the client for ClientTenth) or a size is not positive.
TUNDREL_EXPORT bool zoomIn(RECT& src, const ZoomFrame& frame, int x, int y);

// One step out. False when nothing needs repainting: the rectangle already covers the picture
// (ClientTenth: then it becomes the whole picture) or a size is not positive.
TUNDREL_EXPORT bool zoomOut(RECT& src, const ZoomFrame& frame);

// `start` dragged by (dx, dy) client pixels: the picture moves with the pointer, so the
// rectangle moves the other way, scaled from client to picture pixels, held inside.
TUNDREL_EXPORT RECT dragged(const RECT& start, int dx, int dy, const ZoomFrame& frame);

} // namespace dud::common
