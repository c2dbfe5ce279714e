#pragma once
// The one text comparison of the library's lists: the user's locale order, numbers compared as
// text (so "10" comes before "9"). Every list that sorts by its texts uses it.

#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace dud::controls::internal {

int compareListTexts(const QString& a, const QString& b);

// Puts the top-level rows of the list in the order `less` gives (stable: equal rows keep their
// order) and keeps the current row current.
void sortTopLevelItems(QTreeWidget& list,
                       const std::function<bool(const QTreeWidgetItem*, const QTreeWidgetItem*)>& less);

} // namespace dud::controls::internal
