#include <controls/CSListCtrl.h>

#include "ListTextCompare.h"

#include <QHeaderView>

#include <algorithm>
#include <numeric>
#include <vector>

CSListCtrl::CSListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, &CSListCtrl::OnHdnItemclick);
}

CSListCtrl::~CSListCtrl() = default;

int CSListCtrl::s_S_CompareFunc(int index1, int index2, const CSListCtrl* list)
{
    const QString a = list->topLevelItem(index1)->text(list->m_nSortCol);
    const QString b = list->topLevelItem(index2)->text(list->m_nSortCol);
    const int order = dud::controls::internal::compareListTexts(a, b);
    return list->m_bAscending ? order : -order;
}

void CSListCtrl::OnHdnItemclick(int column)
{
    m_bAscending = column != m_nSortCol ? true : !m_bAscending;
    m_nSortCol = column;
    std::vector<int> order(static_cast<size_t>(topLevelItemCount()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return s_S_CompareFunc(a, b, this) < 0; });
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(order.size()));
    for (int index : order)
        rows.append(topLevelItem(index));
    // Take every row out (back to front keeps the indexes valid), then put them back sorted.
    QTreeWidgetItem* current = currentItem();
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        takeTopLevelItem(i);
    addTopLevelItems(rows);
    if (current)
        setCurrentItem(current);
}
