#pragma once
// The settings of the player family's utility classes (cipher phrase, serial devices, FTP
// time-outs, the processor statistics file): the settings store "PlayerUtilities", one group per
// class, each value read when it is used so a change applies to the next object.

#include <QString>
#include <QVariant>

namespace dud::oskavel::internal {

// The value `name` of `group`, or `fallback` when it is not set.
QVariant utilitySetting(const QString& group, const QString& name, const QVariant& fallback);

} // namespace dud::oskavel::internal
