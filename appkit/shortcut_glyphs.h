// The menu-style glyph text of keyboard shortcuts: modifier glyphs (⌃⌥⇧⌘) and the names of
// special keys, by virtual key code or by the toolkit's function-key characters.
//
// Pure functions: any thread. Nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ov {

// ⌃ ⌥ ⇧ ⌘ for Control, Option, Shift and Command, in this order; no other flag shows.
[[nodiscard]] std::string modifierGlyphs(std::uint64_t flags);
// The key text of a special key by its code (Return ↩, Tab ⇥, "Space", Delete ⌫, Escape ⎋,
// keypad Enter ⌅, Forward Delete ⌦, F1…F15), and of the four arrows when `withArrows`.
[[nodiscard]] std::optional<std::string> keyTextForKeyCode(std::uint64_t keyCode, bool withArrows);
[[nodiscard]] std::optional<std::string> arrowKeyText(std::uint64_t keyCode);
// The key text of a function-key character (F16…F19, Home, Begin, End, Page Up, Page Down), and
// of Help when `withHelp`. `characters` must be exactly that one character.
[[nodiscard]] std::optional<std::string> keyTextForCharacters(const std::string& characters,
                                                              bool withHelp);
[[nodiscard]] std::optional<std::string> helpKeyText(const std::string& characters);
// The keys that both shortcut types count as function keys whatever they type: Return, Tab,
// Space, Escape, keypad Enter, F1…F15, Forward Delete and the arrows.
[[nodiscard]] bool isSpecialKeyCode(std::uint64_t keyCode);
// One of the ten function-key characters (F16…F19, Home, Begin, End, Page Up, Page Down, Help).
[[nodiscard]] bool isFunctionKeyCharacter(const std::string& characters);
// Upper case by the Unicode rules, whatever the locale.
[[nodiscard]] std::string uppercased(const std::string& text);

} // namespace ov
