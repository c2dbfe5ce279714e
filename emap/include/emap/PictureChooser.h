#pragma once
// The one chooser of map pictures (a place's picture and its preview): a non-native file dialog
// for an existing bitmap or JPEG file. The chosen file stays where it is; its full path is kept.

#include <emap/MarrowinExport.h>

#include <QString>

#include <functional>

class QWidget;

namespace dud::emap {

// The full path of the chosen picture; empty when the operator cancels.
MARROWIN_EXPORT QString choosePicture(QWidget* owner);

// Replaces the chooser (tests script it); an empty function restores the file dialog.
using PictureChooserFn = std::function<QString(QWidget* owner)>;
MARROWIN_EXPORT void setPictureChooser(PictureChooserFn chooser);

} // namespace dud::emap
