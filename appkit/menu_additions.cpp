/*
 * Builds QMenus from closures and tidies their separators. An action's name is kept on the item as
 * a dynamic property, which firstItemWithAction reads back, while its closure hangs on the item's
 * triggered signal. Both submenu functions share makeSubmenuItem, which fills the submenu after it
 * has been placed in the menu.
 */
#include "appkit/menu_additions.h"

#include <QAction>
#include <QMenu>

namespace ov {

namespace {

constexpr const char* kActionNameProperty = "ov.actionName";

QAction* makeSubmenuItem(QMenu& menu, const QString& title,
                         const std::function<void(QMenu&)>& block, QAction* before) {
    auto* submenu = new QMenu(title, &menu);
    QAction* item = submenu->menuAction();
    // A null `before` makes insertAction append.
    menu.insertAction(before, item);
    if (block)
        block(*submenu);
    return item;
}

void removeItem(QMenu& menu, QAction* item) {
    menu.removeAction(item);
    // removeAction only detaches the item. One parented to this menu is freed here; any other
    // belongs to someone else and stays alive.
    if (item->parent() == &menu)
        delete item;
}

} // namespace

QAction* addItemWithTitle(QMenu& menu, const QString& title, const MenuAction& action,
                          const std::function<void(QAction&)>& block) {
    auto* item = new QAction(title, &menu);
    if (!action.name.isEmpty())
        item->setProperty(kActionNameProperty, action.name);
    // The closure is copied into the connection, so it outlives the caller's `action`. An empty
    // one is not connected, since calling an empty std::function throws.
    if (action.perform)
        QObject::connect(item, &QAction::triggered, item,
                         [perform = action.perform] { perform(); });
    menu.addAction(item);
    if (block)
        block(*item);
    return item;
}

QAction* firstItemWithAction(const QMenu& menu, const QByteArray& actionName) {
    // Items without a name read back as an empty byte array, so an empty name would match the
    // first of them.
    if (actionName.isEmpty())
        return nullptr;
    for (QAction* item : menu.actions()) {
        if (item->property(kActionNameProperty).toByteArray() == actionName)
            return item;
    }
    return nullptr;
}

void addSubmenuWithTitle(QMenu& menu, const QString& title,
                         const std::function<void(QMenu&)>& block) {
    makeSubmenuItem(menu, title, block, nullptr);
}

void insertSubmenuWithTitle(QMenu& menu, const QString& title, qint64 index,
                            const std::function<void(QMenu&)>& block) {
    const QList<QAction*> items = menu.actions();
    // A negative index appends too. With 3 items, index 2 inserts before the last and index 3
    // appends.
    QAction* before = index >= 0 && index < items.size() ? items.at(index) : nullptr;
    makeSubmenuItem(menu, title, block, before);
}

void removeExtraSeparatorItems(QMenu& menu) {
    while (!menu.actions().isEmpty() && menu.actions().first()->isSeparator())
        removeItem(menu, menu.actions().first());
    while (!menu.actions().isEmpty() && menu.actions().last()->isSeparator())
        removeItem(menu, menu.actions().last());
    // After a removal `i` stays, because the next item has moved into its place: in A, sep, sep,
    // sep, B both removals happen at i = 2.
    for (qsizetype i = 1; i < menu.actions().size();) {
        const QList<QAction*> items = menu.actions();
        if (items.at(i)->isSeparator() && items.at(i - 1)->isSeparator())
            removeItem(menu, items.at(i));
        else
            ++i;
    }
}

} // namespace ov
