#include "appkit/ovc_table_view.h"

#include <QKeyEvent>

namespace ov {

namespace {

// Pressing a modifier alone changes the modifiers; it is no key press of its own.
bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// The combinations that act as shortcuts rather than typing.
bool isKeyEquivalent(const QKeyEvent& event) {
    return !isModifierKey(event.key()) &&
           (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

} // namespace

OVCTableView::OVCTableView(QWidget* parent) : QTableView(parent) {}

OVCTableViewDelegate* OVCTableView::delegate() const {
    return dynamic_cast<OVCTableViewDelegate*>(m_keyDelegate.data());
}

bool OVCTableView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        OVCTableViewDelegate* keyDelegate = delegate();
        if (keyDelegate && isKeyEquivalent(*key)) {
            const std::optional<bool> handled = keyDelegate->performKeyEquivalent(key, this);
            if (handled) {
                // Accepting the override keeps the window's shortcuts from seeing the key; the
                // key press that Qt then sends belongs to what the delegate already did.
                if (*handled)
                    m_consumedKey = std::pair(key->key(), key->modifiers());
                event->setAccepted(*handled);
                return true;
            }
        }
    }
    return QTableView::event(event);
}

void OVCTableView::keyPressEvent(QKeyEvent* event) {
    if (m_consumedKey) {
        const bool consumed = *m_consumedKey == std::pair(event->key(), event->modifiers());
        m_consumedKey.reset();
        if (consumed) {
            event->accept();
            return;
        }
    }
    OVCTableViewDelegate* keyDelegate = isModifierKey(event->key()) ? nullptr : delegate();
    if (keyDelegate) {
        if (keyDelegate->keyDown(event, this).value_or(false)) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

} // namespace ov
