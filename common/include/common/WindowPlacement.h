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
// window whose size is fixed (its minimum equals its maximum, or keepFixed) is only moved; a
// maximized or full-screen one, one over its whole monitor, one marked Fixed::SizeAndPlace, or a
// call without a GUI application, is left alone. GUI thread only.
TUNDREL_EXPORT void placeOnScreen(QWidget* window);

// Makes every window and dialog of the application go through placeOnScreen each time it is
// shown, and again when the program resizes it while shown (a page that fills its sheet as it is
// first shown); menus, tool tips and tool windows keep the places their owners give them. Once
// per application, after the QApplication is made; a second call does nothing. GUI thread only.
TUNDREL_EXPORT void placeEveryWindowOnScreen();

// What the program fixes of a window, which placeOnScreen then keeps.
enum class Fixed {
    Size = 1,         // its size; it is still moved inside the screen
    SizeAndPlace = 2, // its size and place: left alone
};

// Marks `window` so that placeOnScreen keeps what `what` names. GUI thread only.
TUNDREL_EXPORT void keepFixed(QWidget* window, Fixed what);

} // namespace dud::common
