// KeyShortcut: a keyboard shortcut as a small value (a virtual key code and modifier flags),
// stored in user defaults as the data of an XML property list {"keyCode", "modifierFlags"}, and
// shown as glyph text ("⇧⌘B").
//
// A plain value: any thread, except fromEvent, characters() and displayString(), which read the
// current keyboard layout (main thread when the layout comes from the display). fromPlistData
// throws OVError for data that is not such a property list; reading from user defaults turns
// every such failure into none.
#pragma once

#include "foundation/defaultable.h"
#include "foundation/plist_value.h"

#include <cstdint>
#include <optional>
#include <string>

class QKeyEvent;

namespace ov {

class KeycodeTranslator;

inline constexpr const char* kKeyShortcutErrorDomain = "ov.KeyShortcut";

struct KeyShortcut {
    std::uint64_t modifierFlags = 0;
    std::uint16_t keyCode = 0;

    KeyShortcut() = default;
    // The flags restricted to Shift, Control, Option and Command.
    KeyShortcut(std::uint16_t keyCode, std::uint64_t modifierFlags);
    // The event's key and standard modifiers; none when the key has no virtual key code.
    [[nodiscard]] static std::optional<KeyShortcut> fromEvent(const QKeyEvent& event);
    // Reads the stored form (XML or binary property list); the flags are kept as stored.
    [[nodiscard]] static KeyShortcut fromPlistData(const PlistValue::Data& data);

    [[nodiscard]] PlistValue::Data plistData() const;
    // The current layout's text for the key.
    [[nodiscard]] std::string characters() const;
    // Modifier glyphs, then the key's name or its text on the current layout in upper case.
    [[nodiscard]] std::string displayString() const;
    [[nodiscard]] std::string displayString(const KeycodeTranslator& translator) const;

    // Keys that name themselves rather than type a character.
    [[nodiscard]] static bool isFunctionKey(std::uint16_t keyCode, const std::string& characters);

    friend bool operator==(const KeyShortcut&, const KeyShortcut&) = default;
};

template <> struct Defaultable<KeyShortcut> {
    // None when the key holds no data or the data is no stored shortcut.
    static std::optional<KeyShortcut> read(const UserDefaults& defaults, const std::string& key);
    static void write(UserDefaults& defaults, const std::string& key, const KeyShortcut& value);
};

} // namespace ov
