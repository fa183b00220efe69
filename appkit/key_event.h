// Readings of Qt's input events that shortcuts and key handlers share: the characters of a key
// press ignoring its modifiers, whether a press is that of one character, and the kinds of mouse
// and keyboard events.
//
// Pure functions of their arguments: main thread (where events live). Nothing fails.
#pragma once

#include <QEvent>
#include <QString>
#include <cstdint>

class QKeyEvent;

namespace ov {

// What the key types with no modifier but Shift: the event's text when it is printable, else
// the character Qt's key code names (lower case unless Shift is held); empty for keys without
// a character.
[[nodiscard]] QString charactersIgnoringModifiers(const QKeyEvent& event);
// Whether those characters are exactly the one Unicode scalar; false for a number that is no
// scalar (a surrogate, or 0x110000 and above).
[[nodiscard]] bool isKeyPress(const QKeyEvent& event, std::uint32_t unicode);

// Mouse events: button presses, releases and double clicks, moves, and the pointer entering or
// leaving a widget.
[[nodiscard]] bool isMouseEventType(QEvent::Type type);
// Key presses and releases (a modifier key changing is one of them in Qt).
[[nodiscard]] bool isKeyboardEventType(QEvent::Type type);

} // namespace ov
