#pragma once
// What every program with windows sets up once its QApplication is made.

#include <common/TundrelExport.h>

namespace dud::common {

// Every window and dialog placed on the screen (placeEveryWindowOnScreen) and a modal dialog's
// focus settled under window managers (settleModalFocus). Once, after the QApplication is made;
// a second call does nothing. GUI thread only.
TUNDREL_EXPORT void setUpAppWindows();

} // namespace dud::common
