/*
 * Sorts the rows of a list by the header section the user clicks. A click updates the stored
 * column and direction, then passes a comparison built from both to the shared stable sort, so
 * rows with equal texts keep their order in either direction.
 */
#include <controls/CSListCtrl.h>

#include "ListTextCompare.h"

#include <QHeaderView>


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
    // Reads the old column before it is replaced: a new column starts ascending, a second click on
    // it gives descending.
    m_bAscending = column != m_nSortCol ? true : !m_bAscending;
    m_nSortCol = column;
    const bool ascending = m_bAscending;
    dud::controls::internal::sortTopLevelItems(*this, [column, ascending](const QTreeWidgetItem* a,
                                                                          const QTreeWidgetItem* b) {
        const int order = dud::controls::internal::compareListTexts(a->text(column), b->text(column));
        return (ascending ? order : -order) < 0;
    });
}
