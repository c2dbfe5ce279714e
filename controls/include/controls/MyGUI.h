#pragma once
// The player family's names for the custom controls it uses: the same classes, reached through
// namespace MyGUI. Texts and paths are QStrings, so the player's UTF-8 texts pass unchanged.

#include <controls/CPicture.h>

namespace MyGUI {
using ::CPicture;
} // namespace MyGUI
