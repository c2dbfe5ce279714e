#pragma once
// The texts of one column of a list's top-level rows, top to bottom.

#include <QStringList>
#include <QTreeWidget>

namespace dud::test {

inline QStringList columnTexts(const QTreeWidget& list, int column)
{
    QStringList out;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        out << list.topLevelItem(i)->text(column);
    return out;
}

} // namespace dud::test
