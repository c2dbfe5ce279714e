/*
 * Reads and writes the chosen style id as one value in the console's settings store.
 */
#include "DisplayStyle.h"

#include "CommandIds.h"

#include <console/CCMSApp.h>

#include <platform/SettingsStore.h>

namespace dud::console::internal {

namespace {

constexpr const char* kLookName = "ApplicationLook";

// Ties the command ids to the shared palette ids, since one number serves as both.
static_assert(cmd::kStyleFirst == dud::consoleshared::kFirstPaletteStyle &&
              cmd::kStyleLast == dud::consoleshared::kLastPaletteStyle);

} // namespace

int storedDisplayStyle() {
    const int id = dud::platform::SettingsStore(CCMSApp::vs_sSettingsStore)
                       .value(QString(), kLookName, cmd::kStyleDefault)
                       .toInt();
    // Text that is no number reads as 0 and so also yields 217.
    return id >= cmd::kStyleFirst && id <= cmd::kStyleLast ? id : cmd::kStyleDefault;
}

bool storeDisplayStyle(int id) {
    return dud::platform::SettingsStore(CCMSApp::vs_sSettingsStore).setValue(QString(), kLookName, id);
}

} // namespace dud::console::internal
