// The text a keyboard layout puts on a key, for keys named by their virtual key code
// (foundation/keycode.h: a key's place on the keyboard, whatever the layout).
//
// A translator captures the layout of the moment it is made: the display's keyboard map when the
// application runs on X11, otherwise the layout that the XKB_DEFAULT_LAYOUT/_VARIANT/_MODEL/
// _OPTIONS environment names (the system's default when unset). forLayout() gives a fixed layout.
// Keys without text of their own (arrows, Home, F1…) give the toolkit's function-key characters
// (U+F700…U+F746), so that the shortcut glyph tables can name them.
//
// One thread at a time per translator; making one may block briefly on the display connection.
// When no layout can be loaded, or a key code has no place in it, translateKeycode answers "⍰".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QKeyEvent;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace ov {

inline constexpr const char* kUntranslatableKeyText = "\u2370"; // ⍰

class KeycodeTranslator {
public:
    // The current layout.
    [[nodiscard]] static std::unique_ptr<KeycodeTranslator> translator();
    // A fixed layout by its XKB names ("us", "de" with variant "nodeadkeys", …).
    [[nodiscard]] static std::unique_ptr<KeycodeTranslator>
    forLayout(const std::string& layout, const std::string& variant = {});
    ~KeycodeTranslator();
    KeycodeTranslator(const KeycodeTranslator&) = delete;
    KeycodeTranslator& operator=(const KeycodeTranslator&) = delete;

    // Whether a layout was loaded.
    [[nodiscard]] bool hasLayout() const { return m_state != nullptr; }

    // The key's text with no modifier held, dead keys taking effect (a dead key gives "").
    // "⍰" when there is no layout or the key code has no key in it.
    [[nodiscard]] std::string translateKeycode(std::uint16_t keyCode) const;
    // The key's text as a shortcut names it: no modifier held and dead keys off, so a dead key
    // gives its accent. Empty when there is no layout or no text.
    [[nodiscard]] std::string shortcutCharacters(std::uint16_t keyCode) const;
    // The virtual key code of the key that produced the event: from its native scan code when
    // the platform gives one, else the key of this layout that types the event's key.
    [[nodiscard]] std::optional<std::uint16_t> keyCodeOfEvent(const QKeyEvent& event) const;

private:
    KeycodeTranslator() = default;
    [[nodiscard]] std::optional<std::uint32_t> keysymOf(std::uint16_t keyCode) const;

    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
};

// The virtual key code for a Linux input (evdev) key code and back; none for keys the other
// numbering lacks.
[[nodiscard]] std::optional<std::uint32_t> evdevCodeOfKeyCode(std::uint16_t keyCode);
[[nodiscard]] std::optional<std::uint16_t> keyCodeOfEvdevCode(std::uint32_t evdevCode);

} // namespace ov
