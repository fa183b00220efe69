// OVCShortcut: a named keyboard shortcut (modifier flags, virtual key code and the key's
// characters), with an archive form and a dictionary form, and glyph text for menus ("⇧⌘B").
//
// Archive (encode/decode): {"name", "modifiers" and "keycode" as 32-bit signed numbers (low 32
// bits, read back sign-extended), "characters"}; it keeps every field. Dictionary: {"modifiers",
// "keyCode", "name" and "characters" when present}, where "modifiers" is a description text
// that stored files and other programs read: "<OVCShortcut: 0x…>: " then "Command-", "Option-",
// "Control-", "Shift-" for the flags that are set, then the characters, " (0x4b), " with their
// first UTF-16 unit in hexadecimal, and the key code in decimal (without characters, the
// characters part and its code are left out). Only those four flags survive the dictionary;
// shortcutFromDictionary reads the text form and also a "modifiers" number (every flag).
//
// A value: any thread, except shortcutFromEvent (main thread; it reads the keyboard layout under
// a process-wide lock). Readers answer none for data they cannot read; nothing throws.
#pragma once

#include "foundation/plist_value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QKeyEvent;

namespace ov {

class OVCShortcut {
public:
    OVCShortcut(std::optional<std::string> name, std::uint64_t modifiers, std::uint64_t keyCode,
                std::optional<std::string> characters);

    // The event's standard modifiers and key, with the characters the layout gives the key
    // (dead keys off) in upper case, or the event's own characters when the layout gives none.
    // None when the key has no virtual key code.
    [[nodiscard]] static std::optional<OVCShortcut>
    shortcutFromEvent(const QKeyEvent& event, std::optional<std::string> name);
    // None unless "modifiers", "keyCode" and "characters" are present and readable.
    [[nodiscard]] static std::optional<OVCShortcut>
    shortcutFromDictionary(const PlistValue& dictionary);
    [[nodiscard]] static std::optional<OVCShortcut> decode(const PlistValue& archive);
    // Keys that name themselves rather than type a character (Caps Lock counts, Delete not).
    [[nodiscard]] static bool isFunctionKey(std::uint64_t keyCode,
                                            const std::optional<std::string>& characters);

    [[nodiscard]] const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { m_name = std::move(name); }
    [[nodiscard]] std::uint64_t modifiers() const { return m_modifiers; }
    [[nodiscard]] std::uint64_t keyCode() const { return m_keyCode; }
    [[nodiscard]] const std::optional<std::string>& characters() const { return m_characters; }

    [[nodiscard]] PlistValue encode() const;
    [[nodiscard]] PlistValue dictionary() const;
    [[nodiscard]] std::string displayString() const;
    [[nodiscard]] std::size_t hash() const { return std::size_t(m_keyCode + m_modifiers); }

    // Same key code, modifiers and characters; the name takes no part, and a shortcut without
    // characters equals no other.
    friend bool operator==(const OVCShortcut& a, const OVCShortcut& b);

private:
    std::optional<std::string> m_name;
    std::uint64_t m_modifiers = 0;
    std::uint64_t m_keyCode = 0;
    std::optional<std::string> m_characters;
};

} // namespace ov

template <> struct std::hash<ov::OVCShortcut> {
    std::size_t operator()(const ov::OVCShortcut& shortcut) const { return shortcut.hash(); }
};
