#pragma once
// The division and group tests: the fixture configuration (four divisions, one of a layout the
// wall does not know, one whose Count disagrees with its members; two groups), tree readers and
// the panes of a real main frame.

#include "../menus/MenuTestSupport.h"

#include <console/CDivisionView.h>

#include <string>
#include <vector>

namespace dud::test {

inline void installDivisions() { installFixture("../divisions/fixtures/divisions.xml"); }

// The keys of the top items, in tree order.
inline std::vector<std::string> topKeys(const CTreePane& pane) {
    std::vector<std::string> out;
    QTreeWidgetItem* root = pane.m_F_p_GetTree()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        out.push_back(CTreePane::s_F_p_GetRecord(root->child(i))->sKey.toStdString());
    return out;
}

inline QTreeWidgetItem* topItem(const CTreePane& pane, const std::string& key) {
    QTreeWidgetItem* root = pane.m_F_p_GetTree()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (CTreePane::s_F_p_GetRecord(root->child(i))->sKey.toStdString() == key)
            return root->child(i);
    return nullptr;
}

inline std::vector<std::string> memberNames(const CTreePane& pane, const std::string& key) {
    std::vector<std::string> out;
    QTreeWidgetItem* item = topItem(pane, key);
    for (int i = 0; item && i < item->childCount(); ++i)
        out.push_back(item->child(i)->text(0).toStdString());
    return out;
}

inline QImage iconImage(const QTreeWidgetItem* item) {
    return item->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Picture `index` of a 16 x 16 strip resource.
inline QImage stripPicture(const char* resource, int index) {
    return QImage(resource).convertToFormat(QImage::Format_ARGB32).copy(index * 16, 0, 16, 16);
}

} // namespace dud::test
