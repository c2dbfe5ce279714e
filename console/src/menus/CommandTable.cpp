/*
 * Keeps command ranges in a map keyed by their first id and drives the menu and tool bar actions
 * from them. An action stores only its id: a click goes through run(), and each refresh asks the
 * guards again. State changes therefore show only after a refresh.
 */
#include "CommandTable.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace dud::console::internal {

const CommandTable::Entry* CommandTable::find(int id) const {
    // Finds the last range starting at or before id. With 1510-1516 stored, 1513 steps back to
    // 1510 and matches; 1520 also lands there but exceeds last and gives null.
    auto it = m_mapEntries.upper_bound(id);
    if (it == m_mapEntries.begin())
        return nullptr;
    --it;
    return id <= it->second.last ? &it->second : nullptr;
}

CommandTable::Entry* CommandTable::find(int id) {
    return const_cast<Entry*>(static_cast<const CommandTable*>(this)->find(id));
}

void CommandTable::set(int first, int last, Handler handler, Guard enabled, Guard checked) {
    // A new range replaces every range it touches.
    for (auto it = m_mapEntries.begin(); it != m_mapEntries.end();) {
        // An overlapping range goes entirely, including its ids outside first..last.
        if (it->first <= last && it->second.last >= first)
            it = m_mapEntries.erase(it);
        else
            ++it;
    }
    // The text starts empty, so setText() has to follow set().
    m_mapEntries[first] = Entry{last, std::move(handler), std::move(enabled), std::move(checked), {}};
}

void CommandTable::setHandler(int first, int last, Handler handler) {
    for (auto& [id, entry] : m_mapEntries) {
        // Only ranges lying wholly inside first..last change; a partly covered one keeps its
        // handler.
        if (id >= first && entry.last <= last)
            entry.handler = handler;
    }
}

void CommandTable::setText(int first, int last, Text text) {
    for (auto& [id, entry] : m_mapEntries) {
        if (id >= first && entry.last <= last)
            entry.text = text;
    }
}

bool CommandTable::enabled(int id) const {
    const Entry* entry = find(id);
    return entry && entry->handler && (!entry->enabled || entry->enabled(id));
}

bool CommandTable::checkable(int id) const {
    const Entry* entry = find(id);
    return entry && entry->checked;
}

bool CommandTable::checked(int id) const {
    const Entry* entry = find(id);
    return entry && entry->checked && entry->checked(id);
}

bool CommandTable::run(int id) {
    if (!enabled(id))
        return false;
    // A copy: the handler may rebuild the table's actions or replace the entry.
    const Handler handler = find(id)->handler;
    handler(id);
    return true;
}

QAction* CommandTable::action(QObject* parent, int id, const QString& text) {
    auto* act = new QAction(text, parent);
    act->setData(id);
    act->setCheckable(checkable(id));
    // The lambda holds a bare table pointer, so the table must outlive its actions.
    QObject::connect(act, &QAction::triggered, act, [this, id] { run(id); });
    m_vActions.emplace_back(act);
    refresh(act);
    return act;
}

QAction* CommandTable::add(QMenu* menu, int id, const QString& text) {
    QAction* act = action(menu, id, text);
    menu->addAction(act);
    return act;
}

void CommandTable::refresh(QAction* act) const {
    // Separators and Qt's own toggle actions carry no id and are left alone.
    if (!act || !act->data().isValid())
        return;
    const int id = act->data().toInt();
    act->setEnabled(enabled(id));
    // Undoes Qt's own toggle on click when the guard disagrees.
    if (act->isCheckable())
        act->setChecked(checked(id));
    if (const Entry* entry = find(id); entry && entry->text)
        act->setText(entry->text(id));
}

void CommandTable::refresh(QMenu* menu) const {
    if (!menu)
        return;
    for (QAction* act : menu->actions()) {
        if (act->menu())
            refresh(act->menu());
        else
            refresh(act);
    }
}

void CommandTable::refreshAll() {
    // Pointers turn null when a rebuilt menu deletes its actions.
    m_vActions.erase(std::remove_if(m_vActions.begin(), m_vActions.end(), [](const QPointer<QAction>& a) { return !a; }),
                     m_vActions.end());
    for (const QPointer<QAction>& act : m_vActions)
        refresh(act.data());
}

std::vector<QAction*> CommandTable::actions(int id) const {
    std::vector<QAction*> out;
    for (const QPointer<QAction>& act : m_vActions) {
        if (act && act->data().toInt() == id)
            out.push_back(act.data());
    }
    return out;
}

} // namespace dud::console::internal
