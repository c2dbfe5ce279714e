#pragma once
// Pieces shared by the e-map's editing dialogs: language texts, buttons with pictures, report
// lists with their columns, the error box and the icon objects' state.

#include "EMapResources.h"

#include <emap/CWndPosition.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/Prompts.h>

#include <controls/CListCtrlEx.h>

#include <QBoxLayout>
#include <QRect>
#include <QSize>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace dud::emap::internal {

// The map dialogs' fixed places in client pixels: the tree, the two buttons below it and the
// 640 x 640 map area beside it.
inline const QRect kMapTreeRect(11, 11, 225, 609);
inline const QRect kMapLeftButtonRect(11, 629, 108, 23);
inline const QRect kMapRightButtonRect(126, 629, 110, 23);
inline const QRect kMapAreaRect(245, 11, 640, 640);
inline const QSize kMapDialogSize(896, 663);

inline QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The language text of `key`, or `defaultText` without an environment.
inline QString loadText(CEnvObj* env, const char* key, const char* defaultText) {
    std::string text = defaultText;
    if (env)
        env->m_F_n_LoadString(key, text, defaultText);
    return fromUtf8(text);
}

inline QPushButton* makeButton(QWidget* parent, const char* id, CEnvObj* env, const char* key,
                               const char* defaultText, int picture) {
    auto* button = new QPushButton(loadText(env, key, defaultText), parent);
    button->setObjectName(QString::fromLatin1(id));
    button->setIcon(buttonIcon(picture));
    button->setAutoDefault(false);
    return button;
}

// A static text of the language file followed by " : ".
inline QLabel* makeLabel(QWidget* parent, const char* id, CEnvObj* env, const char* key, const char* defaultText) {
    auto* label = new QLabel(loadText(env, key, defaultText) + QStringLiteral(" : "), parent);
    label->setObjectName(QString::fromLatin1(id));
    return label;
}

struct OkCancel {
    QPushButton* ok;
    QPushButton* cancel;
};

// Lays the dialog out as its group box over OK (the default button) and Cancel at the bottom
// right, with their pictures; the caller connects them.
inline OkCancel layOutGroupAndButtons(QDialog* dialog, QWidget* group, CEnvObj* env) {
    OkCancel buttons{makeButton(dialog, "1", env, "OK", "OK", kBmpOk),
                     makeButton(dialog, "2", env, "Cancel", "Cancel", kBmpCancel)};
    buttons.ok->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(buttons.ok);
    bottom->addWidget(buttons.cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(group, 1);
    layout->addLayout(bottom);
    return buttons;
}

// The "Error" box with the text of `key`, owned by `owner`.
inline void showError(QWidget* owner, CEnvObj* env, const char* key, const char* defaultText) {
    dud::consoleshared::Prompts::show(owner, loadText(env, "Error", "Error"), loadText(env, key, defaultText));
}

struct ColumnDef {
    const char* key;   // null: no header text (the check box column)
    const char* defaultText;
    int width;
};

// A report list with single selection, the selection always shown, and its columns.
template <size_t N>
CListCtrlEx* makeList(QWidget* parent, const char* id, CEnvObj* env, bool checkBoxes, const ColumnDef (&columns)[N]) {
    auto* list = new CListCtrlEx(parent);
    list->setObjectName(QString::fromLatin1(id));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->SetExtendedStyle(checkBoxes ? 0x25 : 0x21);   // grid lines, full-row select (+ check boxes)
    list->m_S_SetShowSelectionAlways(true);
    for (size_t i = 0; i < N; ++i)
        list->InsertColumn(int(i), columns[i].key ? loadText(env, columns[i].key, columns[i].defaultText) : QString(),
                           0, columns[i].width);
    return list;
}

// Appends a row with these cell texts (column 0 first) and `data`; its index.
inline int addRow(CListCtrlEx* list, const std::vector<QString>& cells, uint64_t data = 0) {
    const int row = list->InsertItem(list->topLevelItemCount(), cells.empty() ? QString() : cells[0]);
    for (size_t c = 1; c < cells.size(); ++c)
        list->SetItemText(row, int(c), cells[c]);
    list->SetItemData(row, data);
    return row;
}

// The first selected row, -1 for none.
inline int selectedRow(const CListCtrlEx* list) {
    const QList<QTreeWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->indexOfTopLevelItem(items.constFirst());
}

inline void selectRow(CListCtrlEx* list, int row) {
    if (QTreeWidgetItem* item = list->topLevelItem(row)) {
        list->setCurrentItem(item);
        item->setSelected(true);
    }
}

// The rows whose column-0 box is ticked, else the selected row, else none.
inline std::vector<int> chosenRows(const CListCtrlEx* list) {
    std::vector<int> rows;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (list->GetCheck(row, 0))
            rows.push_back(row);
    if (rows.empty() && selectedRow(list) >= 0)
        rows.push_back(selectedRow(list));
    return rows;
}

inline CWndPosition* rowIcon(const CListCtrlEx* list, int row) {
    return reinterpret_cast<CWndPosition*>(static_cast<uintptr_t>(list->GetItemData(row)));
}

inline uint64_t iconData(CWndPosition* icon) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(icon));
}

// An icon object added in a sub-dialog has no window yet: it is not in a map area.
inline bool hasWindow(const CWndPosition* icon) {
    return icon->parentWidget() != nullptr;
}

// The path of a node's parent (its path without the last "/Pnnn" or "/Cnnn").
inline std::string parentPath(const std::string& path) {
    return path.size() > 5 ? path.substr(0, path.size() - 5) : std::string();
}

// The key of a node: the last four characters of its path.
inline std::string nodeKey(const std::string& path) {
    return path.size() >= 4 ? path.substr(path.size() - 4) : path;
}

} // namespace dud::emap::internal
