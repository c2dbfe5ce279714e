/*
 * Looks up one value in the settings store, which is opened anew on each call, so nothing is
 * cached.
 */
#include "UtilitySettings.h"

#include <platform/SettingsStore.h>

namespace dud::oskavel::internal {

QVariant utilitySetting(const QString& group, const QString& name, const QVariant& fallback) {
    const dud::platform::SettingsStore store(QStringLiteral("PlayerUtilities"));
    return store.value(group, name, fallback);
}

} // namespace dud::oskavel::internal
