#include "app/shell/menu_button.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

namespace cw {

MenuButton::MenuButton(QWidget* parent) : QPushButton(parent) {}

void MenuButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!isEnabled())
        return;
    setCheckable(true);
    setChecked(true);
    update();
    // QPushButton's own menu handling would also track the click; the menu is popped up here
    // at the button's top left and blocks until it closes.
    if (QMenu* menu = this->menu())
        menu->exec(mapToGlobal(QPoint(0, 0)));
}

void MenuButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    setChecked(false);
    update();
}

void MenuButton::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

} // namespace cw
