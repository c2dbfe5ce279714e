#pragma once
// Where a list's check boxes sit in their cells; the column header's own box sits at the same place,
// so the two line up.

namespace dud::controls {

inline constexpr int kCheckBoxLeft = 4;   // from the cell's (or header section's) left edge
inline constexpr int kCheckBoxSize = 13;

} // namespace dud::controls
