#include "appkit/keyboard_conventions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace ov {

namespace {

bool isContextMenuKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers =
        key.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return (key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
           (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

// Where a keyboard context menu points: the current item of a list, else the widget's middle.
QPoint contextMenuPosition(QWidget& widget) {
    if (auto* view = qobject_cast<QAbstractItemView*>(&widget)) {
        const QModelIndex current = view->currentIndex();
        const QRect item = current.isValid() ? view->visualRect(current) : QRect();
        if (item.isValid() && view->viewport()->rect().intersects(item))
            return view->viewport()->mapTo(&widget, item.center());
    }
    return widget.rect().center();
}

} // namespace

KeyboardConventions::KeyboardConventions(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

KeyboardConventions::~KeyboardConventions() {
    qApp->removeEventFilter(this);
}

bool KeyboardConventions::openContextMenu(QWidget& widget) {
    // A list's menu is asked of its viewport, as a right click would be. A widget without a menu
    // of its own passes the request on to its parent, as for a click.
    QWidget* target = &widget;
    QPoint position = contextMenuPosition(widget);
    if (auto* view = qobject_cast<QAbstractItemView*>(&widget)) {
        target = view->viewport();
        position = target->mapFrom(&widget, position);
    }
    QContextMenuEvent request(QContextMenuEvent::Keyboard, position, target->mapToGlobal(position));
    QApplication::sendEvent(target, &request);
    return request.isAccepted();
}

bool KeyboardConventions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (isContextMenuKey(key)) {
        // The focus widget answers, once, when the key goes down; nothing else sees the key.
        if (widget != QApplication::focusWidget())
            return false;
        if (event->type() == QEvent::KeyPress)
            openContextMenu(*widget);
        return true;
    }
    // A Close key press that nothing in the window took on its way up: the window closes.
    if (event->type() == QEvent::KeyPress && widget->isWindow() &&
        key.matches(QKeySequence::Close) && widget->isVisible()) {
        widget->close();
        return true;
    }
    return false;
}

} // namespace ov
