#include "ListTextCompare.h"

#include <QTreeWidget>

#include <algorithm>

namespace dud::controls::internal {

int compareListTexts(const QString& a, const QString& b)
{
    const int locale = QString::localeAwareCompare(a, b);
    // Texts the locale finds equal still get one stable order.
    return locale != 0 ? locale : QString::compare(a, b);
}

void sortTopLevelItems(QTreeWidget& list,
                       const std::function<bool(const QTreeWidgetItem*, const QTreeWidgetItem*)>& less)
{
    QList<QTreeWidgetItem*> rows;
    rows.reserve(list.topLevelItemCount());
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        rows.append(list.topLevelItem(i));
    std::stable_sort(rows.begin(), rows.end(), less);
    // Take every row out (back to front keeps the indexes valid), then put them back sorted.
    QTreeWidgetItem* current = list.currentItem();
    for (int i = list.topLevelItemCount() - 1; i >= 0; --i)
        list.takeTopLevelItem(i);
    list.addTopLevelItems(rows);
    if (current)
        list.setCurrentItem(current);
}

} // namespace dud::controls::internal
