#pragma once
// Small pieces the division and group dialogs share.

#include "../recorders/CNvrMangDlg.h"

#include <common/CXmlObj.h>

#include <QString>
#include <QStringList>

#include <string>

class QPushButton;
class QWidget;

namespace dud::console::internal {

using dud::console::childKeys;
// A push button named `id` with picture `picture` and the text of `key`.
QPushButton* pictureButton(QWidget* parent, const char* id, const char* key, const char* defaultText, int picture);
// Entry `index` of a name table of CPreDef, or the number itself outside the table.
QString tableName(const char16_t (*table)[50], int size, int index);
// The layout name "Division 1".."Division 64" of layout index 0-6, else the number.
QString layoutName(int layout);
// The name of recorder type `type`, else the number.
QString recorderTypeName(int type);

} // namespace dud::console::internal
