#pragma once
// The small rules the recorder dialogs (list, setting, LAN search) and the division and group
// dialogs share: the recorder keys of a document, list columns, picture buttons, the list
// dialogs' layout, the names of recorder types and table entries, and the reading of numbers
// from text boxes. It includes no dialog, so the dialogs include it instead of each other.
// GUI thread only where widgets are made.

#include <common/CXmlObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/ChannelLimits.h>

#include <QString>
#include <QStringList>

#include <span>
#include <string>

class CListCtrlEx;
class QDialog;
class QGroupBox;
class QLayout;
class QPushButton;
class QWidget;

namespace dud::console {

using consoleshared::kMaxRecorders;

// The key the next added recorder gets: "N000" in an empty list, one above the largest number while
// that is below 16, else the smallest free number; "" with 16 recorders present.
std::string newRecorderKey(const CXmlObj& document);
// The element names among the children of `path` (text and comments left out), in document order.
QStringList childKeys(const CXmlObj& document, const std::string& path);
// The recorder keys under "/root/NVR", in document order.
QStringList recorderKeys(const CXmlObj& document);

// A column of the dialogs' lists: its text key (null for the check-box column), the English text
// and the width.
struct ListColumn {
    const char* key;
    const char* defaultText;
    int width;
};
void insertColumns(CListCtrlEx& list, std::span<const ListColumn> columns);

// What Enter does while a picture button has focus.
enum class FocusedEnter {
    Presses,   // presses the focused button, as Qt's dialog buttons do
    Ignored,   // leaves Enter to the dialog's default button
};
// A push button named `id` with the console's picture `picture` and the text of language key `key`
// (`defaultText` when the language has none).
QPushButton* pictureButton(QWidget* parent, const char* id, const char* key, const char* defaultText, int picture,
                           FocusedEnter enter = FocusedEnter::Presses);
// The list dialogs' layout: `group` holds the list over the `tools` row, OK and Cancel at the
// bottom right.
void layOutListDialog(QDialog* dialog, QGroupBox* group, QWidget* list, QLayout* tools, QPushButton* ok,
                      QPushButton* cancel);

// Entry `index` of a name table of CPreDef with `size` rows, or the number itself outside it.
QString tableName(const char16_t (*table)[CPreDef::vs_nRowChars], int size, int index);
// The name of recorder type `type`, else the number.
QString recorderTypeName(int type);

// A text read as a decimal integer the way the dialogs read port boxes and key numbers: leading
// blanks, a sign and digits; no digits read 0, values past the int range stop at its ends.
int leadingNumber(const QString& text);

} // namespace dud::console
