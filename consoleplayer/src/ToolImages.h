#pragma once
// The pictures of the tool bars (images 0-28) and the status pane's buttons, drawn once each.

#include <QIcon>

namespace dud::consoleplayer::internal {

// Tool-bar image `index` (the tool bar's numbering: 0-4 layouts, 6 full screen, 7-12 play
// controls, 13-17 functions, 18-25 speeds, 26/27 zoom on/off, 28 information) and the dialogs'
// button pictures 314 (Cancel), 315 (OK) and 316 (Save To).
QIcon toolImage(int index);

} // namespace dud::consoleplayer::internal
