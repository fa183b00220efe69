/*
 * Filters the events of a view's viewport and replays a press, then its release, on a widget
 * inside the editor that the press opened. The two events are tied by m_clickTarget, which is set
 * on the press and cleared on the release. Replayed events return true, so the view does not
 * handle them as well.
 */
#include "appkit/editor_click_forwarding.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLayout>
#include <QMouseEvent>

namespace ov {

EditorClickForwarding::EditorClickForwarding(QAbstractItemView& view,
                                             std::function<QWidget*(const QModelIndex&)> openEditor)
    : QObject(view.viewport()), m_view(view), m_openEditor(std::move(openEditor)) {
    view.viewport()->installEventFilter(this);
}

bool EditorClickForwarding::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_view.viewport())
        return false;
    // The guarded pointer turns null if the widget is destroyed after the press; the release then
    // takes its usual way.
    if (event->type() == QEvent::MouseButtonRelease && m_clickTarget) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF local = m_clickTarget->mapFromGlobal(mouse->globalPosition());
        QMouseEvent release(QEvent::MouseButtonRelease, local, mouse->globalPosition(),
                            mouse->button(), mouse->buttons(), mouse->modifiers());
        QPointer<QWidget> target = m_clickTarget;
        // Cleared before sending, because a button's handler may run a nested event loop, and a
        // release arriving there must not be replayed too.
        m_clickTarget = nullptr;
        QApplication::sendEvent(target, &release);
        return true;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint position = mouse->position().toPoint();
    const QModelIndex index = m_view.indexAt(position);
    if (!index.isValid())
        return false;
    QWidget* editor = m_openEditor(index);
    if (!editor)
        return false;
    // A newly opened editor may not have placed its children yet, and childAt needs their final
    // geometry.
    if (editor->layout())
        editor->layout()->activate();
    QWidget* target = editor->childAt(editor->mapFrom(m_view.viewport(), position));
    if (!target)
        target = editor;
    m_clickTarget = target;
    QMouseEvent press(QEvent::MouseButtonPress, target->mapFromGlobal(mouse->globalPosition()),
                      mouse->globalPosition(), mouse->button(), mouse->buttons(),
                      mouse->modifiers());
    QApplication::sendEvent(target, &press);
    return true;
}

} // namespace ov
