#pragma once
// Small pieces the division and group dialogs share; the rest they share with the recorder
// dialogs (RecorderDialogParts.h).

#include "../recorders/RecorderDialogParts.h"

#include <QString>

namespace dud::console::internal {

using dud::console::childKeys;
using dud::console::FocusedEnter;
using dud::console::pictureButton;
using dud::console::recorderTypeName;
using dud::console::tableName;
// The layout name "Division 1".."Division 64" of layout index 0-6, else the number.
QString layoutName(int layout);

} // namespace dud::console::internal
