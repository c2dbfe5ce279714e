#pragma once
// The console's four display styles (commands 215-218): the palettes shared with the player, and
// the stored choice ("ApplicationLook" in the console's settings store). GUI thread.

#include <consoleshared/DisplayStyles.h>

namespace dud::console::internal {

// The palette of style `id`; false for an id outside 215-218.
using dud::consoleshared::displayStylePalette;
// Fusion with the palette of `id` for the whole application; false (nothing changed) outside 215-218.
using dud::consoleshared::applyDisplayStyle;
// The stored style; 217 when none or another value is stored.
int storedDisplayStyle();
// Stores the style; false when the settings cannot be written.
bool storeDisplayStyle(int id);

} // namespace dud::console::internal
