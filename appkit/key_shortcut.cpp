/*
 * Builds a key code and flag pair from a key event or from property list bytes, and turns it back
 * into bytes or display text. The event path narrows the flags to the standard modifiers, while
 * the stored path keeps them whole. User defaults go through the same two conversions. Text is not
 * kept in the value: it is worked out from a newly made translator, or from one the caller passes
 * in, so it follows the layout.
 */
#include "appkit/key_shortcut.h"

#include "appkit/keycode_translator.h"
#include "appkit/modifier_flags.h"
#include "appkit/shortcut_glyphs.h"
#include "foundation/keycode.h"
#include "foundation/ov_error.h"

#include <QKeyEvent>

namespace ov {

namespace {

enum class KeyShortcutErrorCode { NotADictionary = 1, MissingValue = 2 };

[[noreturn]] void throwUnreadable(KeyShortcutErrorCode code, const std::string& what) {
    throw OVError(kKeyShortcutErrorDomain, static_cast<int>(code), what);
}

} // namespace

KeyShortcut::KeyShortcut(std::uint16_t keyCode_, std::uint64_t modifierFlags_)
    : modifierFlags(standardModifierFlags(modifierFlags_)), keyCode(keyCode_) {}

std::optional<KeyShortcut> KeyShortcut::fromEvent(const QKeyEvent& event) {
    const auto code = KeycodeTranslator::translator()->keyCodeOfEvent(event);
    if (!code)
        return std::nullopt;
    return KeyShortcut(*code, modifierFlagsFromQt(event.modifiers()));
}

KeyShortcut KeyShortcut::fromPlistData(const PlistValue::Data& data) {
    const PlistValue plist =
        readPlist(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!plist.isDictionary())
        throwUnreadable(KeyShortcutErrorCode::NotADictionary,
                        "a stored shortcut must be a dictionary");
    const PlistValue* keyCode = plist.find("keyCode");
    const PlistValue* flags = plist.find("modifierFlags");
    // A missing entry and one that yields no number both end as none, so the single check below
    // covers them.
    const auto code = keyCode ? plainValueOf<std::uint16_t>(*keyCode) : std::nullopt;
    const auto bits = flags ? plainValueOf<std::int64_t>(*flags) : std::nullopt;
    if (!code || !bits)
        throwUnreadable(KeyShortcutErrorCode::MissingValue,
                        "a stored shortcut needs the numbers \"keyCode\" and \"modifierFlags\"");
    // Filled field by field because the two-argument constructor would mask the flags; this way a
    // value written by plistData compares equal when read back.
    KeyShortcut shortcut;
    shortcut.keyCode = *code;
    // The flags are unsigned 64-bit; the property list holds their bits as a signed number.
    shortcut.modifierFlags = static_cast<std::uint64_t>(*bits);
    return shortcut;
}

PlistValue::Data KeyShortcut::plistData() const {
    PlistValue dictionary;
    dictionary["keyCode"] = PlistValue(keyCode);
    // The cast keeps the bit pattern: flags with bit 63 set are stored as a negative number, and
    // the cast in fromPlistData restores them.
    dictionary["modifierFlags"] = PlistValue(static_cast<std::int64_t>(modifierFlags));
    const std::string xml = writeXmlPlist(dictionary);
    return PlistValue::Data(xml.begin(), xml.end());
}

std::string KeyShortcut::characters() const {
    return KeycodeTranslator::translator()->translateKeycode(keyCode);
}

std::string KeyShortcut::displayString() const {
    // The temporary translator lives until the full expression ends, so the reference holds for
    // the whole call.
    return displayString(*KeycodeTranslator::translator());
}

std::string KeyShortcut::displayString(const KeycodeTranslator& translator) const {
    const std::string glyphs = modifierGlyphs(modifierFlags);
    // The key code is asked first, then the layout's characters, and only a key that neither
    // lookup names shows its own text in upper case.
    if (const auto text = keyTextForKeyCode(keyCode, true))
        return glyphs + *text;
    const std::string characters = translator.translateKeycode(keyCode);
    if (const auto text = keyTextForCharacters(characters, true))
        return glyphs + *text;
    return glyphs + uppercased(characters);
}

bool KeyShortcut::isFunctionKey(std::uint16_t keyCode, const std::string& characters) {
    return keyCode == Keycode::deleteKey || isSpecialKeyCode(keyCode) ||
           isFunctionKeyCharacter(characters);
}

static_assert(DefaultableType<KeyShortcut>);

std::optional<KeyShortcut> Defaultable<KeyShortcut>::read(const UserDefaults& defaults,
                                                          const std::string& key) {
    const auto data = defaults.data(key);
    if (!data)
        return std::nullopt;
    try {
        // Only OVError becomes none; an exception of another type still reaches the caller.
        return KeyShortcut::fromPlistData(*data);
    } catch (const OVError&) {
        return std::nullopt;
    }
}

void Defaultable<KeyShortcut>::write(UserDefaults& defaults, const std::string& key,
                                     const KeyShortcut& value) {
    defaults.set(key, PlistValue(value.plistData()));
}

} // namespace ov
