/*
 * Builds keyboard shortcuts from key events and from two stored forms, writes both forms and
 * produces the text shown to users. A key event is resolved to a key code and characters under a
 * lock, then its modifiers are converted. The archive form (encode and decode) holds 32-bit
 * numbers, while the dictionary form describes the modifiers in words that
 * shortcutFromDictionary() searches for. The two spell the key code's entry differently, "keycode"
 * in the archive and "keyCode" in the dictionary, so they cannot be exchanged.
 */
#include "appkit/ovc_shortcut.h"

#include "appkit/key_event.h"
#include "appkit/keycode_translator.h"
#include "appkit/modifier_flags.h"
#include "appkit/shortcut_glyphs.h"
#include "foundation/defaultable.h"
#include "foundation/keycode.h"

#include <QKeyEvent>
#include <cstdio>
#include <mutex>

namespace ov {

namespace {

// Serialises the keyboard-layout lookups of shortcutFromEvent between threads; made once, on
// first use, by the language's thread-safe static initialisation.
std::mutex& keyTranslateLock() {
    static std::mutex lock;
    return lock;
}

// The first UTF-16 unit of a UTF-8 text (the high surrogate for characters beyond the BMP).
unsigned firstUtf16Unit(const std::string& text) {
    // Bytes past the end read as 0, so a truncated sequence or an empty text is never read out of
    // bounds.
    const auto byte = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    const unsigned lead = byte(0);
    unsigned scalar = lead;
    if (lead >= 0xF0)
        scalar = ((lead & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) |
                 (byte(3) & 0x3Fu);
    else if (lead >= 0xE0)
        scalar = ((lead & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    else if (lead >= 0xC0)
        scalar = ((lead & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
    // For U+1F600, 0x1F600 - 0x10000 is 0xF600; shifted right by 10 that is 0x3D, giving the high
    // surrogate 0xD83D.
    return scalar > 0xFFFF ? 0xD800 + ((scalar - 0x10000) >> 10) : scalar;
}

// The dictionary form keeps the flags as words inside a description text.
std::uint64_t modifiersFromDescription(const std::string& text) {
    // The search is case-sensitive and matches the words dictionary() writes; modifiers other than
    // these four are not recovered.
    std::uint64_t flags = 0;
    if (text.find("Command") != std::string::npos)
        flags |= ModifierFlags::command;
    if (text.find("Option") != std::string::npos)
        flags |= ModifierFlags::option;
    if (text.find("Control") != std::string::npos)
        flags |= ModifierFlags::control;
    if (text.find("Shift") != std::string::npos)
        flags |= ModifierFlags::shift;
    return flags;
}

// An optional text member: absent is fine, another kind is not.
bool readOptionalText(const PlistValue& dictionary, const char* key,
                      std::optional<std::string>& text) {
    const PlistValue* value = dictionary.find(key);
    if (!value)
        return true;
    if (!value->isString())
        return false;
    text = value->asString();
    return true;
}

} // namespace

OVCShortcut::OVCShortcut(std::optional<std::string> name, std::uint64_t modifiers,
                         std::uint64_t keyCode, std::optional<std::string> characters)
    : m_name(std::move(name)), m_modifiers(modifiers), m_keyCode(keyCode),
      m_characters(std::move(characters)) {}

std::optional<OVCShortcut> OVCShortcut::shortcutFromEvent(const QKeyEvent& event,
                                                          std::optional<std::string> name) {
    std::optional<std::uint16_t> keyCode;
    std::string characters;
    {
        // The lock covers both translator calls and is released before the rest of the work, which
        // uses only local copies.
        std::lock_guard guard(keyTranslateLock());
        const auto translator = KeycodeTranslator::translator();
        keyCode = translator->keyCodeOfEvent(event);
        if (keyCode)
            characters = translator->shortcutCharacters(*keyCode);
    }
    if (!keyCode)
        return std::nullopt;
    // Equality compares characters exactly, so they are stored in upper case to make the same key
    // match whatever case the layout reports.
    characters = uppercased(characters);
    // A key for which the translator gives no characters falls back to the event's own text.
    if (characters.empty())
        characters = charactersIgnoringModifiers(event).toStdString();
    return OVCShortcut(std::move(name),
                       standardModifierFlags(modifierFlagsFromQt(event.modifiers())), *keyCode,
                       characters);
}

std::optional<OVCShortcut> OVCShortcut::shortcutFromDictionary(const PlistValue& dictionary) {
    const PlistValue* modifiers = dictionary.find("modifiers");
    const PlistValue* keyCode = dictionary.find("keyCode");
    const PlistValue* characters = dictionary.find("characters");
    // All three entries are required here, unlike in decode(), where each may be missing.
    if (!modifiers || !keyCode || !characters || !characters->isString())
        return std::nullopt;
    std::uint64_t flags = 0;
    // Modifiers come either as descriptive text or as a plain number holding the flags; another
    // kind rejects the dictionary.
    if (modifiers->isString()) {
        flags = modifiersFromDescription(modifiers->asString());
    } else if (const auto bits = plainValueOf<std::int64_t>(*modifiers)) {
        flags = static_cast<std::uint64_t>(*bits);
    } else {
        return std::nullopt;
    }
    const auto code = plainValueOf<std::int64_t>(*keyCode);
    std::optional<std::string> name;
    if (!code || !readOptionalText(dictionary, "name", name))
        return std::nullopt;
    return OVCShortcut(name, flags, static_cast<std::uint64_t>(*code), characters->asString());
}

std::optional<OVCShortcut> OVCShortcut::decode(const PlistValue& archive) {
    if (!archive.isDictionary())
        return std::nullopt;
    std::optional<std::string> name;
    std::optional<std::string> characters;
    if (!readOptionalText(archive, "name", name) ||
        !readOptionalText(archive, "characters", characters))
        return std::nullopt;
    // The archive keeps 32-bit signed numbers; reading one back extends its sign.
    const auto number = [&](const char* key) -> std::optional<std::uint64_t> {
        const PlistValue* value = archive.find(key);
        // A missing number counts as 0, while one that cannot be read as 32 bits makes the whole
        // decode fail.
        if (!value)
            return 0;
        const auto bits = plainValueOf<std::int32_t>(*value);
        if (!bits)
            return std::nullopt;
        // A stored -1, for example, comes back with all 64 bits set.
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(*bits));
    };
    const auto modifiers = number("modifiers");
    const auto keyCode = number("keycode");
    if (!modifiers || !keyCode)
        return std::nullopt;
    return OVCShortcut(name, *modifiers, *keyCode, characters);
}

PlistValue OVCShortcut::encode() const {
    PlistValue archive;
    // An absent name is left out while an empty one is written, so decode() can tell them apart;
    // the characters below follow the same rule.
    if (m_name)
        archive["name"] = *m_name;
    // Only the low 32 bits are kept: 0x100000005 is stored as 5.
    archive["modifiers"] = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_modifiers));
    archive["keycode"] = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_keyCode));
    if (m_characters)
        archive["characters"] = *m_characters;
    return archive;
}

PlistValue OVCShortcut::dictionary() const {
    PlistValue dictionary;
    char address[40];
    // The address makes the text differ from object to object, so equal shortcuts can yield
    // different dictionaries. A 64-bit address written as 0x and 16 digits needs 36 bytes with the
    // terminator, within the 40.
    std::snprintf(address, sizeof address, "<OVCShortcut: %p>: ", static_cast<const void*>(this));
    std::string description = address;
    if (m_modifiers & ModifierFlags::command)
        description += "Command-";
    if (m_modifiers & ModifierFlags::option)
        description += "Option-";
    if (m_modifiers & ModifierFlags::control)
        description += "Control-";
    if (m_modifiers & ModifierFlags::shift)
        description += "Shift-";
    if (m_characters && !m_characters->empty()) {
        char code[24];
        // The characters are followed by their first UTF-16 unit and then the key code: "A" with
        // key code 0 ends the text with "A (0x41), 0".
        std::snprintf(code, sizeof code, " (0x%x), ", firstUtf16Unit(*m_characters));
        description += *m_characters + code;
    }
    description += std::to_string(m_keyCode);
    dictionary["modifiers"] = description;
    dictionary["keyCode"] = static_cast<std::int64_t>(m_keyCode);
    if (m_name)
        dictionary["name"] = *m_name;
    if (m_characters)
        dictionary["characters"] = *m_characters;
    return dictionary;
}

// The first lookup that knows the key supplies the text after the modifier glyphs. The key code is
// asked before the characters, so a key with a fixed name shows it whatever characters are stored;
// if nothing matches, the characters appear in upper case.
std::string OVCShortcut::displayString() const {
    const std::string glyphs = modifierGlyphs(m_modifiers);
    const std::string characters = m_characters.value_or("");
    if (const auto text = keyTextForKeyCode(m_keyCode, false))
        return glyphs + *text;
    if (const auto text = keyTextForCharacters(characters, false))
        return glyphs + *text;
    if (const auto text = arrowKeyText(m_keyCode))
        return glyphs + *text;
    if (const auto text = helpKeyText(characters))
        return glyphs + *text;
    return glyphs + uppercased(characters);
}

bool OVCShortcut::isFunctionKey(std::uint64_t keyCode,
                                const std::optional<std::string>& characters) {
    // Caps Lock is tested separately from the special key codes. Without characters the key code
    // alone decides.
    return keyCode == Keycode::capsLock || isSpecialKeyCode(keyCode) ||
           (characters && isFunctionKeyCharacter(*characters));
}

bool operator==(const OVCShortcut& a, const OVCShortcut& b) {
    // Characters must be present on both sides, so a shortcut without them equals nothing, not
    // even itself. The name takes no part in the comparison.
    return a.m_characters && b.m_characters && a.m_keyCode == b.m_keyCode &&
           a.m_modifiers == b.m_modifiers && *a.m_characters == *b.m_characters;
}

} // namespace ov
