#include <common/AppWindows.h>

#include <common/ModalFocus.h>
#include <common/WindowPlacement.h>

namespace dud::common {

void setUpAppWindows() {
    placeEveryWindowOnScreen();
    settleModalFocus();
}

} // namespace dud::common
