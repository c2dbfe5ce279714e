#pragma once
// The console family's coloured display styles (ids 215-218: blue, black, silver, aqua): Qt's
// Fusion style with a palette each, one table for the console and its player. GUI thread.

#include <consoleshared/HalvernExport.h>

#include <QPalette>

namespace dud::consoleshared {

constexpr int kFirstPaletteStyle = 215;
constexpr int kLastPaletteStyle = 218;

// The palette of style `id`; false for an id outside 215-218.
HALVERN_EXPORT bool displayStylePalette(int id, QPalette& out);
// Fusion with the palette of `id` for the whole application; false (nothing changed) outside 215-218.
HALVERN_EXPORT bool applyDisplayStyle(int id);

} // namespace dud::consoleshared
