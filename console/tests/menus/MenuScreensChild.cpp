// Prints the monitor entries of the console's main menu and of the recorder pane's menu for the
// screens of this process's platform, for the recorder pane tests:
//   main: <id> <text>|...
//   pane: <id> <text>|...
//   done
// Argument: the program folder.

#include <console/CMainFrame.h>
#include <console/CNVRView.h>

#include <controls/CTreeCtrlEx.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <cstdio>
#include <map>

namespace {

void collect(const QMenu& menu, int first, int last, std::map<int, QString>& out) {
    for (QAction* act : menu.actions()) {
        if (act->menu())
            collect(*act->menu(), first, last, out);
        else if (act->data().isValid() && act->data().toInt() >= first && act->data().toInt() <= last)
            out[act->data().toInt()] = act->text();
    }
}

void print(const char* name, const std::map<int, QString>& entries) {
    QStringList parts;
    for (const auto& [id, text] : entries)
        parts << QString("%1 %2").arg(id).arg(text);
    std::printf("%s: %s\n", name, parts.join('|').toUtf8().constData());
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    int status = 0;
    {
        CMainFrame frame(argv[1]);
        std::map<int, QString> main;
        for (QAction* top : frame.m_F_p_GetMenuBar()->actions())
            if (top->menu())
                collect(*top->menu(), 1680, 1690, main);
        print("main", main);
        CNVRView* pane = frame.m_F_p_GetNvrView();
        QTreeWidgetItem* first = pane->m_F_p_GetTree()->topLevelItem(0)->child(0);
        std::map<int, QString> entries;
        if (auto menu = pane->m_F_p_BuildContextMenu(first))
            collect(*menu, 1650, 1660, entries);
        else
            status = 1;
        print("pane", entries);
    }
    std::printf("done\n");
    std::fflush(stdout);
    return status;
}
