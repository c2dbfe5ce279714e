#pragma once
// One table of commands: id (or id range) -> handler, enabled guard, checked guard and text. Every
// QAction made through it carries its id in data() and asks the table on each refresh; a command
// without a handler (one a later window supplies) stays disabled. GUI thread only.

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QObject;

namespace dud::console::internal {

class CommandTable {
public:
    using Handler = std::function<void(int id)>;
    using Guard = std::function<bool(int id)>;
    using Text = std::function<QString(int id)>;

    // Sets the ids first..last; an empty guard means "always". A checked guard makes the actions
    // checkable. Replaces what those ids had.
    void set(int first, int last, Handler handler, Guard enabled = {}, Guard checked = {});
    // Supplies or replaces only the handler of ids set before (the guard stays).
    void setHandler(int first, int last, Handler handler);
    // A text that follows the state (asked on every refresh).
    void setText(int first, int last, Text text);

    bool has(int id) const { return find(id) != nullptr; }
    // Known, handled and its guard allows it.
    bool enabled(int id) const;
    bool checkable(int id) const;
    bool checked(int id) const;
    // Runs the handler when enabled; false otherwise.
    bool run(int id);

    // A new action for `id` owned by `parent`, triggering run(id).
    QAction* action(QObject* parent, int id, const QString& text);
    // Adds a new action for `id` to `menu`.
    QAction* add(QMenu* menu, int id, const QString& text);
    // Refreshes one action, the actions of a menu (and its sub-menus), or every action made.
    void refresh(QAction* action) const;
    void refresh(QMenu* menu) const;
    void refreshAll();
    // Every live action made for `id` (in making order).
    std::vector<QAction*> actions(int id) const;

private:
    struct Entry {
        int last = 0;
        Handler handler;
        Guard enabled;
        Guard checked;
        Text text;
    };
    const Entry* find(int id) const;
    Entry* find(int id);

    std::map<int, Entry> m_mapEntries; // by first id; ranges never overlap
    std::vector<QPointer<QAction>> m_vActions;
};

} // namespace dud::console::internal
