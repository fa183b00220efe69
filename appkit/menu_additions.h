// Building menus from closures and tidying them: items whose action is a named closure, submenus
// filled by a block, finding the first item with an action, and removing separators that
// separate nothing.
//
// Main thread only. Absence is answered with nullptr; nothing throws.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QAction;
class QMenu;

namespace ov {

// What a menu item does when chosen, and the name that identifies it (as a selector names a
// method). An empty name and no closure make an item without an action.
struct MenuAction {
    QByteArray name;
    std::function<void()> perform;
};

// Appends an item with the title, the action and no shortcut, then runs `block` on it (the item
// is already in the menu) and returns it.
QAction* addItemWithTitle(QMenu& menu, const QString& title, const MenuAction& action,
                          const std::function<void(QAction&)>& block = {});
// The first item, in menu order, whose action has this name; items without an action never
// match.
[[nodiscard]] QAction* firstItemWithAction(const QMenu& menu, const QByteArray& actionName);
// Appends (inserts at `index`, appending when it lies beyond the end) an item with the title
// and a submenu of the same title, then runs `block` on the submenu.
void addSubmenuWithTitle(QMenu& menu, const QString& title,
                         const std::function<void(QMenu&)>& block);
void insertSubmenuWithTitle(QMenu& menu, const QString& title, qint64 index,
                            const std::function<void(QMenu&)>& block);
// Leaves no separator at either end and none next to another (the first of each run stays).
void removeExtraSeparatorItems(QMenu& menu);

} // namespace ov
