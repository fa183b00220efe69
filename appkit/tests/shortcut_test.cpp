/*
 * Checks the two shortcut types, the translation between key codes and characters, and the mapping
 * of Qt events and modifiers. Key codes name positions on the keyboard, so most tests fix a layout
 * by name, such as us or de, to be independent of the machine. Storage tests write a shortcut,
 * read it back and then try damaged values. The tests of the current layout depend on the Qt
 * platform: one takes the layout from the environment and skips on xcb, the other needs xcb and
 * takes it from the display.
 */
#include "appkit/key_event.h"
#include "appkit/key_shortcut.h"
#include "appkit/keycode_translator.h"
#include "appkit/modifier_flags.h"
#include "appkit/ovc_shortcut.h"
#include "foundation/tests/temp_folder.h"
#include "foundation/user_defaults.h"
#include "testing/scoped_environment.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ov {
namespace {

constexpr std::uint64_t kCommand = ModifierFlags::command;
constexpr std::uint64_t kShift = ModifierFlags::shift;
constexpr std::uint64_t kOption = ModifierFlags::option;
constexpr std::uint64_t kControl = ModifierFlags::control;

// Sets an environment variable for one scope.
using cw::testing::ScopedEnvironment;

// Makes a data value rather than a text value; the storage tests below rely on the two being told
// apart.
PlistValue::Data bytes(const std::string& text) {
    return PlistValue::Data(text.begin(), text.end());
}

TEST(KeyShortcut, GlyphTextOnAUsLayout) {
    const auto us = KeycodeTranslator::forLayout("us");
    ASSERT_TRUE(us->hasLayout());
    struct Case {
        std::uint16_t keyCode;
        std::uint64_t flags;
        std::string expected;
    };
    // The glyphs have a fixed order, Control, Option, Shift, Command, whatever order the flags are
    // combined in. Keys without a printable character show a symbol or a name.
    const std::vector<Case> cases = {
        {0x0B, kCommand | kShift, "⇧⌘B"},
        {0x31, kControl | kOption, "⌃⌥Space"},
        {0x31, kCommand | ModifierFlags::capsLock, "⌘Space"}, // Caps Lock is masked off
        {0x00, kControl | kOption | kShift | kCommand, "⌃⌥⇧⌘A"},
        {0x24, 0, "↩"},
        {0x30, 0, "⇥"},
        {0x33, 0, "⌫"},
        {0x35, 0, "⎋"},
        {0x4C, 0, "⌅"},
        {0x75, 0, "⌦"},
        {0x7B, 0, "←"},
        {0x7C, 0, "→"},
        {0x7D, 0, "↓"},
        {0x7E, kCommand, "⌘↑"},
        {0x7A, 0, "F1"},
        {0x6F, 0, "F12"},
        {0x71, 0, "F15"},
        {0x73, 0, "↖"},
        {0x77, 0, "↘"},
        {0x74, 0, "⇞"},
        {0x79, 0, "⇟"},
        {0x72, 0, "Help"},
        {0x2C, kCommand, "⌘/"},
        {0x29, kOption, "⌥;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyShortcut(c.keyCode, c.flags).displayString(*us), c.expected)
            << "case " << c.expected;
}

TEST(OVCShortcut, GlyphTextFromStoredCharacters) {
    struct Case {
        OVCShortcut shortcut;
        std::string expected;
    };
    // No layout is passed here: letters come from the stored characters. Key 0x28 without
    // characters therefore shows its modifier alone, and ä is raised to Ä, so upper-casing has to
    // go beyond ASCII. U+F714 lies 16 places after U+F704, the character of F1, which makes it
    // F17.
    const std::vector<Case> cases = {
        {{"Bold", kCommand | kShift, 0x0B, "b"}, "⇧⌘B"},
        {{std::nullopt, kControl | kOption, 0x31, " "}, "⌃⌥Space"},
        {{std::nullopt, 0, 0x7B, "\uF702"}, "←"},
        {{std::nullopt, 0, 0x73, "\uF729"}, "↖"},
        {{std::nullopt, 0, 0x72, "\uF746"}, "Help"},
        {{std::nullopt, 0, 0x40, "\uF714"}, "F17"},
        {{std::nullopt, kCommand, 0x28, std::nullopt}, "⌘"},
        {{std::nullopt, kCommand, 0x0C, "ä"}, "⌘Ä"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shortcut.displayString(), c.expected) << "case " << c.expected;
}

TEST(Shortcuts, FunctionKeysDifferOnDeleteAndCapsLock) {
    // The two types disagree on purpose in these four lines: 0x33, Delete, counts for KeyShortcut
    // alone, and 0x39, Caps Lock, for OVCShortcut alone. Sharing one key list between them would
    // break one of the two.
    EXPECT_TRUE(KeyShortcut::isFunctionKey(0x33, ""));
    EXPECT_FALSE(OVCShortcut::isFunctionKey(0x33, std::nullopt));
    EXPECT_FALSE(KeyShortcut::isFunctionKey(0x39, ""));
    EXPECT_TRUE(OVCShortcut::isFunctionKey(0x39, std::nullopt));
    // Either sign is enough. Here the character from the function-key range decides although 0x00
    // is a letter key; below, the arrow key code 0x7E decides although the character is "x".
    EXPECT_TRUE(KeyShortcut::isFunctionKey(0x00, "\uF72D"));
    EXPECT_TRUE(OVCShortcut::isFunctionKey(0x00, "\uF746"));
    EXPECT_TRUE(KeyShortcut::isFunctionKey(0x7E, "x"));
    EXPECT_FALSE(KeyShortcut::isFunctionKey(0x00, "a"));
}

TEST(KeyShortcut, StoredInUserDefaultsAndReadBack) {
    test::TempFolder config("cw-appkit-shortcuts");
    // This has to be set before the defaults object is made, because its file path follows from
    // it. The assertion on the path then stops the test before it writes anywhere but the
    // temporary folder.
    ScopedEnvironment xdg("XDG_CONFIG_HOME", config.path().string());
    UserDefaults defaults("com.orvanegroup.cratewright.appkit-shortcut-test");
    ASSERT_EQ(defaults.filePath().parent_path(), config.path());

    const KeyShortcut shortcut(0x28, kCommand | kShift);
    Defaultable<KeyShortcut>::write(defaults, "hotKey", shortcut);
    EXPECT_EQ(Defaultable<KeyShortcut>::read(defaults, "hotKey"), shortcut);
    // A second object for the same domain must find the value too, stored as the shortcut's
    // property-list data.
    EXPECT_EQ(UserDefaults("com.orvanegroup.cratewright.appkit-shortcut-test").data("hotKey"),
              shortcut.plistData());

    // Damaged or foreign values read as none.
    const std::vector<std::pair<std::string, PlistValue>> damaged = {
        {"not a property list", PlistValue(bytes("not a property list"))},
        {"a text instead of data", PlistValue("<dict/>")},
        {"an array", PlistValue(bytes(writeXmlPlist(PlistValue(PlistValue::Array{1, 2}))))},
        {"no flags",
         PlistValue(bytes(writeXmlPlist(PlistValue(PlistValue::Dictionary{{"keyCode", 3}}))))},
        {"a key code beyond 16 bits",
         PlistValue(bytes(writeXmlPlist(
             PlistValue(PlistValue::Dictionary{{"keyCode", 70000}, {"modifierFlags", 0}}))))},
        {"a text key code", PlistValue(bytes(writeXmlPlist(PlistValue(
                                PlistValue::Dictionary{{"keyCode", "3"}, {"modifierFlags", 0}}))))},
    };
    // Each value replaces the last one under the same key, so an empty result comes from the value
    // and not from a missing key. The key code 70000 must be refused rather than cut to 16 bits,
    // which would give 70000 - 65536 = 4464, a number that looks valid.
    for (const auto& [name, value] : damaged) {
        defaults.set("hotKey", value);
        EXPECT_FALSE(Defaultable<KeyShortcut>::read(defaults, "hotKey")) << "case " << name;
    }
    EXPECT_FALSE(Defaultable<KeyShortcut>::read(defaults, "absent"));
}

TEST(KeyShortcut, StoredFormKeepsTheFlagsAsStored) {
    // The fields are assigned one by one, so the flags do not pass through the two-argument
    // constructor.
    KeyShortcut unmasked;
    unmasked.keyCode = 0x31;
    // Bit 63 is the sign bit of a signed 64-bit integer, so this also checks that such a value
    // survives storage.
    unmasked.modifierFlags = kCommand | ModifierFlags::capsLock | (std::uint64_t(1) << 63);
    EXPECT_EQ(KeyShortcut::fromPlistData(unmasked.plistData()), unmasked);
    // The view has to stay valid while readPlist runs; temporaries made in this expression live
    // until its end.
    const PlistValue stored = readPlist(std::string_view(
        reinterpret_cast<const char*>(unmasked.plistData().data()), unmasked.plistData().size()));
    EXPECT_EQ(stored["keyCode"], PlistValue(0x31));
}

TEST(OVCShortcut, ArchiveKeepsEveryFieldAndDictionaryTheStandardFlags) {
    // Caps Lock is included to show the difference between the two forms: the archive keeps it and
    // the dictionary loses it.
    const OVCShortcut shortcut("Toggle", kCommand | kShift | ModifierFlags::capsLock, 40, "K");
    const PlistValue archive = shortcut.encode();
    EXPECT_TRUE(archive.find("keycode"));
    const auto decoded = OVCShortcut::decode(archive);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, shortcut);
    // The name needs its own check, because equality does not look at it.
    EXPECT_EQ(decoded->name(), "Toggle");

    const PlistValue dictionary = shortcut.dictionary();
    EXPECT_EQ(dictionary["keyCode"], PlistValue(40));
    ASSERT_TRUE(dictionary["modifiers"].isString());
    const std::string description = dictionary["modifiers"].asString();
    // rfind with position 0 can match only at the start, so this tests the prefix. The address
    // after it changes from run to run, which is why the rest is searched for separately.
    EXPECT_EQ(description.rfind("<OVCShortcut: 0x", 0), 0u) << description;
    // 0x4b is the code of K, and the 40 at the end is the key code in decimal.
    EXPECT_NE(description.find(">: Command-Shift-K (0x4b), 40"), std::string::npos) << description;
    const auto read = OVCShortcut::shortcutFromDictionary(dictionary);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, OVCShortcut("Toggle", kCommand | kShift, 40, "K")); // Caps Lock is dropped
    EXPECT_EQ(read->name(), "Toggle");

    EXPECT_FALSE(OVCShortcut::decode(PlistValue(PlistValue::Dictionary{{"keycode", "x"}})));
}

TEST(OVCShortcut, DictionaryDescriptionsOfEveryFlag) {
    struct Case {
        std::uint64_t modifiers;
        std::optional<std::string> characters;
        const char* described; // after the object's address
    };
    // The order of the names is Command, Option, Control, Shift, unlike that of the glyphs. The
    // number in brackets is the first UTF-16 unit: U+1F600 is stored as D83D DE00 and gives
    // 0xd83d. Without characters, the key code follows the modifiers directly, as in Command-0.
    const Case cases[] = {
        {0, "A", ">: A (0x41), 0"},
        {ModifierFlags::option | ModifierFlags::control, "é", ">: Option-Control-é (0xe9), 0"},
        {kCommand | ModifierFlags::option | ModifierFlags::control | kShift, "€",
         ">: Command-Option-Control-Shift-€ (0x20ac), 0"},
        {kShift, "\xF0\x9F\x98\x80", ">: Shift-\xF0\x9F\x98\x80 (0xd83d), 0"},
        {kCommand, std::nullopt, ">: Command-0"},
    };
    for (const Case& c : cases) {
        const OVCShortcut shortcut(std::nullopt, c.modifiers, 0, c.characters);
        const std::string description = shortcut.dictionary()["modifiers"].asString();
        EXPECT_NE(description.find(c.described), std::string::npos) << description;
        // A shortcut without characters cannot make the round trip: reading a dictionary needs
        // them, and two such shortcuts never compare equal.
        if (!c.characters)
            continue;
        const auto read = OVCShortcut::shortcutFromDictionary(shortcut.dictionary());
        ASSERT_TRUE(read) << description;
        EXPECT_EQ(*read, shortcut) << description;
    }
}

TEST(OVCShortcut, ReadsTheDescriptionAndTheNumberForm) {
    PlistValue numbered;
    // A numeric value is taken over whole, Caps Lock included, whereas the description form names
    // just the standard modifiers.
    numbered["modifiers"] = static_cast<std::int64_t>(kCommand | ModifierFlags::capsLock);
    numbered["keyCode"] = 40;
    numbered["characters"] = "K";
    const auto fromNumber = OVCShortcut::shortcutFromDictionary(numbered);
    ASSERT_TRUE(fromNumber);
    EXPECT_EQ(fromNumber->modifiers(), kCommand | ModifierFlags::capsLock);

    PlistValue old;
    // The address is a leftover of the object that was described and has no effect on the result.
    old["modifiers"] = "<OVCShortcut: 0x6000>: Command-Shift-K (0x4b), 40";
    old["keyCode"] = 40;
    old["characters"] = "K";
    const auto read = OVCShortcut::shortcutFromDictionary(old);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->modifiers(), kCommand | kShift);
    EXPECT_EQ(read->keyCode(), 40u);
    EXPECT_EQ(read->characters(), "K");
    EXPECT_FALSE(read->name());

    PlistValue withoutCharacters = old;
    // The copies keep the valid dictionary intact, so each of the two failures has a single cause.
    withoutCharacters.asDictionary().erase("characters");
    EXPECT_FALSE(OVCShortcut::shortcutFromDictionary(withoutCharacters));
    PlistValue textKeyCode = old;
    // A number written as text is refused, even though it could be parsed.
    textKeyCode["keyCode"] = "40";
    EXPECT_FALSE(OVCShortcut::shortcutFromDictionary(textKeyCode));
}

TEST(OVCShortcut, EqualityIgnoresTheNameAndNeedsCharacters) {
    EXPECT_EQ(OVCShortcut("a", kCommand, 1, "S"), OVCShortcut("b", kCommand, 1, "S"));
    EXPECT_NE(OVCShortcut("a", kCommand, 1, "S"), OVCShortcut("a", kShift, 1, "S"));
    // Without characters a shortcut differs even from an identical one, so looking it up by
    // equality in a container will not find it.
    EXPECT_NE(OVCShortcut("a", kCommand, 1, std::nullopt),
              OVCShortcut("a", kCommand, 1, std::nullopt));
    // The hash is the sum of modifiers and key code. Shortcuts that differ in name alone are equal
    // and so must share it.
    EXPECT_EQ(OVCShortcut("a", kCommand, 1, "S").hash(), kCommand + 1);
}

TEST(KeycodeTranslator, FixedLayoutsTranslateByKeyPosition) {
    const auto us = KeycodeTranslator::forLayout("us");
    const auto de = KeycodeTranslator::forLayout("de");
    ASSERT_TRUE(us->hasLayout() && de->hasLayout());
    struct Case {
        std::uint16_t keyCode;
        std::string us;
        std::string de;
    };
    // Key 0x06 types z on the US layout and y on the German one, and 0x10 the reverse. The
    // function key gives the same private-use character on both.
    const std::vector<Case> cases = {
        {0x00, "a", "a"},
        {0x06, "z", "y"},
        {0x10, "y", "z"},
        {0x29, ";", "ö"},
        {0x1B, "-", "ß"},
        {0x12, "1", "1"},
        {0x32, "`", ""}, // a dead key types nothing
                         // alone
        {0x7A, "\uF704", "\uF704"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(us->translateKeycode(c.keyCode), c.us) << "case " << c.keyCode;
        EXPECT_EQ(de->translateKeycode(c.keyCode), c.de) << "case " << c.keyCode;
    }
    // A shortcut still needs something to show for a dead key, so this call gives its own
    // character where translateKeycode gives an empty text.
    EXPECT_EQ(de->shortcutCharacters(0x32), "^");
    EXPECT_EQ(us->translateKeycode(0xFF), kUntranslatableKeyText);
    // An unknown layout still yields an object that can be called; hasLayout() tells it apart, and
    // its translation is the placeholder text.
    const auto missing = KeycodeTranslator::forLayout("no-such-layout-here");
    EXPECT_FALSE(missing->hasLayout());
    EXPECT_EQ(missing->translateKeycode(0x00), kUntranslatableKeyText);
}

TEST(KeycodeTranslator, EventsFindTheirKeyOnTheLayout) {
    const auto de = KeycodeTranslator::forLayout("de");
    const QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, "z");
    // The event carries no native scan code, so the key is looked up by what it types: z sits at
    // 0x10 on the German layout and at 0x06 on the US one.
    EXPECT_EQ(de->keyCodeOfEvent(z), 0x10);
    EXPECT_EQ(KeycodeTranslator::forLayout("us")->keyCodeOfEvent(z), 0x06);
    const QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(de->keyCodeOfEvent(left), 0x7B);
    // A native scan code (XKB numbering) names the key directly.
    const QKeyEvent native(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, 30 + 8, 0, 0, "q");
    // 38 is the evdev code 30 plus the XKB offset of 8, the position of A. It wins over the Qt key
    // and the text, which both say Q.
    EXPECT_EQ(de->keyCodeOfEvent(native), 0x00);
}

TEST(Shortcuts, CurrentLayoutComesFromTheEnvironmentWithoutADisplay) {
    // Counterpart of the display test at the end, which runs on xcb alone.
    if (QGuiApplication::platformName() == "xcb")
        GTEST_SKIP() << "the display's own layout wins over the environment";
    ScopedEnvironment layout("XKB_DEFAULT_LAYOUT", "de");
    EXPECT_EQ(KeyShortcut(0x06, kCommand).displayString(), "⌘Y");
    EXPECT_EQ(KeyShortcut(0x06, 0).characters(), "y");

    const QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier,
                          "Z");
    const auto shortcut = OVCShortcut::shortcutFromEvent(press, "Zoom");
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->keyCode(), 0x10u);
    // Qt's Control modifier stands for Command here, so Ctrl+Shift+Z becomes Command and Shift.
    EXPECT_EQ(shortcut->modifiers(), kCommand | kShift);
    EXPECT_EQ(shortcut->characters(), "Z");
    EXPECT_EQ(shortcut->displayString(), "⇧⌘Z");
    EXPECT_EQ(KeyShortcut::fromEvent(press), KeyShortcut(0x10, kCommand | kShift));

    // The variable is changed a second time within the test, so the layout must not be remembered
    // from the first lookup. Destruction runs in reverse order, which brings back "de" first and
    // then the earlier value.
    ScopedEnvironment broken("XKB_DEFAULT_LAYOUT", "no-such-layout-here");
    EXPECT_EQ(KeyShortcut(0x06, 0).characters(), kUntranslatableKeyText);
}

TEST(KeyEvent, KeyPressesAndEventKinds) {
    const QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_TRUE(isKeyPress(a, 0x61));
    // Case matters: 0x41 is the capital A. The next two values are no characters at all, a lone
    // surrogate and a number just past U+10FFFF, and must give false.
    EXPECT_FALSE(isKeyPress(a, 0x41));
    EXPECT_FALSE(isKeyPress(a, 0xD800));
    EXPECT_FALSE(isKeyPress(a, 0x110000));
    // With Control held the event's text is the control character 1, so the letter has to be found
    // in another way than by comparing the text.
    const QKeyEvent controlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "\x01");
    EXPECT_TRUE(isKeyPress(controlA, 0x61));
    const QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    EXPECT_FALSE(isKeyPress(up, 0x61));

    EXPECT_TRUE(isMouseEventType(QEvent::MouseMove));
    // Leaving a widget counts as a mouse event, but turning the wheel does not.
    EXPECT_TRUE(isMouseEventType(QEvent::Leave));
    EXPECT_FALSE(isMouseEventType(QEvent::None));
    EXPECT_FALSE(isMouseEventType(QEvent::KeyPress));
    EXPECT_FALSE(isMouseEventType(QEvent::Wheel));
    EXPECT_TRUE(isKeyboardEventType(QEvent::KeyRelease));
    EXPECT_FALSE(isKeyboardEventType(QEvent::MouseMove));
    EXPECT_FALSE(isKeyboardEventType(QEvent::ShortcutOverride));

    // Control maps to Command, Meta to Control and Alt to Option; the opposite direction below
    // must use the same pairs.
    EXPECT_EQ(modifierFlagsFromQt(Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier),
              kCommand | kControl | kOption);
    EXPECT_EQ(qtModifiersFromFlags(kCommand | kShift), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(standardModifierFlags(kCommand | ModifierFlags::function), kCommand);
}

} // namespace
} // namespace ov

namespace ov {
namespace {

// With an X display the current layout is the display's own keyboard map (Xvfb starts with us).
TEST(KeycodeTranslator, CurrentLayoutComesFromTheDisplay) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X display (run with QT_QPA_PLATFORM=xcb)";
    // The environment names a different layout on purpose: if it were used, key 0x06 would give y
    // instead of the z expected from the display.
    ScopedEnvironment ignored("XKB_DEFAULT_LAYOUT", "de");
    const auto translator = KeycodeTranslator::translator();
    ASSERT_TRUE(translator->hasLayout());
    EXPECT_EQ(translator->translateKeycode(0x06), "z");
    EXPECT_EQ(translator->translateKeycode(0x7E), "\uF700");
}

} // namespace
} // namespace ov
