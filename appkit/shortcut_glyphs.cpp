/*
 * Turns modifier flags, key codes and function-key characters into short display text by searching
 * constant tables from the front. Key codes and characters take separate paths, each with a main
 * table and an extra (arrows for codes, Help for characters) that is tried only when the main
 * table misses and the caller allows it. A key without an entry gives nullopt, and no state is
 * kept between calls.
 */
#include "appkit/shortcut_glyphs.h"

#include "appkit/modifier_flags.h"

#include <QString>
#include <algorithm>
#include <iterator>
#include <utility>

namespace ov {

namespace {

constexpr std::pair<std::uint64_t, const char*> kKeyCodeTexts[] = {
    {0x24, "\u21A9"}, {0x30, "\u21E5"}, {0x31, "Space"}, {0x33, "\u232B"}, {0x35, "\u238B"},
    {0x4C, "\u2305"}, {0x75, "\u2326"}, {0x7A, "F1"},    {0x78, "F2"},     {0x63, "F3"},
    {0x76, "F4"},     {0x60, "F5"},     {0x61, "F6"},    {0x62, "F7"},     {0x64, "F8"},
    {0x65, "F9"},     {0x6D, "F10"},    {0x67, "F11"},   {0x6F, "F12"},    {0x69, "F13"},
    {0x6B, "F14"},    {0x71, "F15"},
};

constexpr std::pair<std::uint64_t, const char*> kArrowTexts[] = {
    {0x7B, "\u2190"}, {0x7C, "\u2192"}, {0x7D, "\u2193"}, {0x7E, "\u2191"}};

// U+F729 and U+F72A share one glyph, so a text cannot be mapped back to its character.
constexpr std::pair<const char*, const char*> kCharacterTexts[] = {
    {"\uF713", "F16"},    {"\uF714", "F17"},    {"\uF715", "F18"},
    {"\uF716", "F19"},    {"\uF729", "\u2196"}, {"\uF72A", "\u2196"},
    {"\uF72B", "\u2198"}, {"\uF72C", "\u21DE"}, {"\uF72D", "\u21DF"},
};

constexpr const char* kHelpCharacter = "\uF746";

// The key's type decides the comparison: numbers compare by value, a std::string by content with
// the table's C string. A bare char pointer as key would compare addresses instead.
template <class Table, class Key>
std::optional<std::string> lookUp(const Table& table, const Key& key) {
    for (const auto& [entry, text] : table) {
        if (entry == key)
            return std::string(text);
    }
    return std::nullopt;
}

} // namespace

// The order of the tests fixes the order of the glyphs: shift with command gives ⇧⌘ however the
// bits lie.
std::string modifierGlyphs(std::uint64_t flags) {
    std::string glyphs;
    if (flags & ModifierFlags::control)
        glyphs += "\u2303";
    if (flags & ModifierFlags::option)
        glyphs += "\u2325";
    if (flags & ModifierFlags::shift)
        glyphs += "\u21E7";
    if (flags & ModifierFlags::command)
        glyphs += "\u2318";
    return glyphs;
}

std::optional<std::string> keyTextForKeyCode(std::uint64_t keyCode, bool withArrows) {
    if (auto text = lookUp(kKeyCodeTexts, keyCode))
        return text;
    return withArrows ? arrowKeyText(keyCode) : std::nullopt;
}

std::optional<std::string> arrowKeyText(std::uint64_t keyCode) {
    return lookUp(kArrowTexts, keyCode);
}

std::optional<std::string> keyTextForCharacters(const std::string& characters, bool withHelp) {
    if (auto text = lookUp(kCharacterTexts, characters))
        return text;
    return withHelp ? helpKeyText(characters) : std::nullopt;
}

std::optional<std::string> helpKeyText(const std::string& characters) {
    if (characters == kHelpCharacter)
        return std::string("Help");
    return std::nullopt;
}

bool isSpecialKeyCode(std::uint64_t keyCode) {
    // 0x33 is absent although kKeyCodeTexts has a text for it, so having a key text does not make
    // a key special.
    static constexpr std::uint64_t kCodes[] = {0x24, 0x30, 0x31, 0x35, 0x4C, 0x60, 0x61, 0x62, 0x63,
                                               0x64, 0x65, 0x67, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x75,
                                               0x76, 0x78, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E};
    return std::find(std::begin(kCodes), std::end(kCodes), keyCode) != std::end(kCodes);
}

bool isFunctionKeyCharacter(const std::string& characters) {
    // Passing true lets Help count as well.
    return keyTextForCharacters(characters, true).has_value();
}

std::string uppercased(const std::string& text) {
    // The result can be longer than the input: "ß" becomes "SS".
    return QString::fromStdString(text).toUpper().toStdString();
}

} // namespace ov
