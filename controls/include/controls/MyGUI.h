#pragma once
// The player family's names for the custom controls it uses: the same classes, reached through
// namespace MyGUI. Texts and paths are QStrings, so the player's UTF-8 texts pass unchanged.

#include <controls/CGSlider.h>
#include <controls/CLabel.h>
#include <controls/CMyMonthCalCtrl.h>
#include <controls/CPicture.h>
#include <controls/CWzpBmp.h>
#include <controls/CWzpButton.h>

namespace MyGUI {
using ::CGSlider;
using ::CLabel;
using ::CMyMonthCalCtrl;
using ::CPicture;
using ::CWzpBmp;
using ::CWzpButton;
} // namespace MyGUI
