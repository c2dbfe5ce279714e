#pragma once
// Where a window opens when nothing fixes its size and place: wholly inside the available area of
// its monitor (the monitor less the panels and docks of the desktop).

#include <common/TundrelExport.h>

class QWidget;

namespace dud::common {

// Shrinks the top-level `window` to the available area of its monitor, below the minimum size its
// layout asks for only where the monitor is smaller (a minimum set without a layout is kept), and
// moves it inside that area when it is not already there, its frame counted once the window
// system has given it one; a window not shown yet is placed again as it is first shown. Its
// monitor is its parent's when it has one, else the one holding its centre, else the primary. A
// maximized or full-screen window, or a call without a GUI application, is left alone. GUI thread
// only.
TUNDREL_EXPORT void placeOnScreen(QWidget* window);

} // namespace dud::common
