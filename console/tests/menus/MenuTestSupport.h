#pragma once
// The main frame of the menu and recorder-pane tests: a system.xml written by the test, the fake
// companions in a temporary program folder, the logged-in account's rights written directly.

#include "../ConsoleFixture.h"
#include "../ProgramFolder.h"

#include <console/CMainFrame.h>
#include <console/CNVRView.h>
#include <console/CUserManagement.h>

#include <controls/CTreeCtrlEx.h>

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace dud::test {

// Four recorders out of order (fixtures/recorders.xml): N002 "b" embedded with one camera, N000
// "B" PC with cameras on, off and without Enable, N010 "a" embedded with two, N005 "Z" PC without
// cameras. The start-up logs in automatically as the default account.
inline void installRecorders() { installFixture("../menus/fixtures/recorders.xml"); }

// Writes `text` as the configuration's system.xml and makes the environment load it again.
inline void installSystemXml(const std::string& text) { replaceSystemXml(text); }

inline nsDUD::stDef_SYS_INFO* sysRecord() { return CAppEnv::s_objEnv.m_F_p_GetShmSystem(true); }

// Nine rights as a login writes them; a shorter text is written as it is (rights missing).
inline void setRights(const std::string& rights) {
    if (rights.size() == 9)
        ASSERT_TRUE(CUserManagement::s_F_b_WriteLogin("admin", rights));
    else
        sysRecord()->szRights.set(std::u16string(rights.begin(), rights.end()), true);
}

// The keys of the recorder items, in tree order.
inline std::vector<std::string> recorderKeys(const CNVRView& pane) {
    std::vector<std::string> out;
    QTreeWidgetItem* root = pane.m_F_p_GetTree()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        out.push_back(CNVRView::s_F_p_GetRecord(root->child(i))->sKey.toStdString());
    return out;
}

inline QTreeWidgetItem* recorderItem(const CNVRView& pane, const std::string& key) {
    QTreeWidgetItem* root = pane.m_F_p_GetTree()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        if (CNVRView::s_F_p_GetRecord(root->child(i))->sKey.toStdString() == key)
            return root->child(i);
    }
    return nullptr;
}

// A menu's entries as "text" ("-" for a separator, "text>" for a sub-menu), in order.
inline std::vector<std::string> entries(const QMenu& menu) {
    std::vector<std::string> out;
    for (QAction* act : menu.actions()) {
        if (act->isSeparator())
            out.push_back("-");
        else
            out.push_back(act->text().toStdString() + (act->menu() ? ">" : ""));
    }
    return out;
}

// The entry of a menu (or its sub-menus) with this command id.
inline QAction* findCommand(const QMenu& menu, int id) {
    for (QAction* act : menu.actions()) {
        if (act->menu()) {
            if (QAction* inner = findCommand(*act->menu(), id))
                return inner;
        } else if (act->data().isValid() && act->data().toInt() == id) {
            return act;
        }
    }
    return nullptr;
}

class MenuFrame : public ::testing::Test {
protected:
    ProgramFolder folder{false};
};

} // namespace dud::test
