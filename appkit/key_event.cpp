/*
 * Turns a Qt key event into the characters it stands for and compares those with a single code
 * point; two further tests sort event types.
 */
#include "appkit/key_event.h"

#include <QKeyEvent>

namespace ov {

QString charactersIgnoringModifiers(const QKeyEvent& event) {
    const QString text = event.text();
    // A lone control character, such as U+0001 from Ctrl+A, is turned down here and the key code
    // decides instead; longer text is taken as it is.
    if (text.size() == 1 ? text.at(0).isPrint() : !text.isEmpty())
        return text;
    const int key = event.key();
    // Qt's non-character keys start at 0x01000000, beyond the last code point, so an arrow key
    // ends up empty.
    if (key < Qt::Key_Space || key > 0x10FFFF)
        return {};
    const char32_t character = char32_t(key);
    const QString keyText = QString::fromUcs4(&character, 1);
    return event.modifiers().testFlag(Qt::ShiftModifier) ? keyText : keyText.toLower();
}

bool isKeyPress(const QKeyEvent& event, std::uint32_t unicode) {
    if (unicode >= 0x110000 || (unicode >= 0xD800 && unicode <= 0xDFFF))
        return false;
    const char32_t character = unicode;
    const QString characters = charactersIgnoringModifiers(event);
    return !characters.isEmpty() && characters == QString::fromUcs4(&character, 1);
}

bool isMouseEventType(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
        return true;
    default:
        return false;
    }
}

bool isKeyboardEventType(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::KeyRelease;
}

} // namespace ov
