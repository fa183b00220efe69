/*
 * Maps virtual key codes to the text a keyboard layout gives them, and key events back to virtual
 * key codes, using libxkbcommon. A factory loads context, keymap and state in that order, and each
 * may stay null when loading fails, which the lookups check for. Forward, a key code goes through
 * the table to a Linux code, then an XKB key code, a keysym and finally text. Backward, a native
 * scan code runs through the same table in reverse, and without one the keymap is searched for the
 * key's keysym.
 */
#include "appkit/keycode_translator.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <array>
#include <utility>
#include <xkbcommon/xkbcommon.h>
#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xkbcommon/xkbcommon-x11.h>
#endif

namespace ov {

namespace {

// Virtual key code → Linux input key code (linux/input-event-codes.h).
constexpr std::pair<std::uint16_t, std::uint32_t> kEvdevCodes[] = {
    {0x00, 30},  {0x01, 31},  {0x02, 32},  {0x03, 33},  {0x04, 35},  {0x05, 34},  {0x06, 44},
    {0x07, 45},  {0x08, 46},  {0x09, 47},  {0x0A, 86},  {0x0B, 48},  {0x0C, 16},  {0x0D, 17},
    {0x0E, 18},  {0x0F, 19},  {0x10, 21},  {0x11, 20},  {0x12, 2},   {0x13, 3},   {0x14, 4},
    {0x15, 5},   {0x16, 7},   {0x17, 6},   {0x18, 13},  {0x19, 10},  {0x1A, 8},   {0x1B, 12},
    {0x1C, 9},   {0x1D, 11},  {0x1E, 27},  {0x1F, 24},  {0x20, 22},  {0x21, 26},  {0x22, 23},
    {0x23, 25},  {0x24, 28},  {0x25, 38},  {0x26, 36},  {0x27, 40},  {0x28, 37},  {0x29, 39},
    {0x2A, 43},  {0x2B, 51},  {0x2C, 53},  {0x2D, 49},  {0x2E, 50},  {0x2F, 52},  {0x30, 15},
    {0x31, 57},  {0x32, 41},  {0x33, 14},  {0x35, 1},   {0x37, 125}, {0x38, 42},  {0x39, 58},
    {0x3A, 56},  {0x3B, 29},  {0x3C, 54},  {0x3D, 100}, {0x3E, 97},  {0x40, 187}, {0x41, 83},
    {0x43, 55},  {0x45, 78},  {0x47, 69},  {0x48, 115}, {0x49, 114}, {0x4A, 113}, {0x4B, 98},
    {0x4C, 96},  {0x4E, 74},  {0x4F, 188}, {0x50, 189}, {0x51, 117}, {0x52, 82},  {0x53, 79},
    {0x54, 80},  {0x55, 81},  {0x56, 75},  {0x57, 76},  {0x58, 77},  {0x59, 71},  {0x5A, 190},
    {0x5B, 72},  {0x5C, 73},  {0x60, 63},  {0x61, 64},  {0x62, 65},  {0x63, 61},  {0x64, 66},
    {0x65, 67},  {0x67, 87},  {0x69, 183}, {0x6A, 186}, {0x6B, 184}, {0x6D, 68},  {0x6F, 88},
    {0x71, 185}, {0x72, 110}, {0x73, 102}, {0x74, 104}, {0x75, 111}, {0x76, 62},  {0x77, 107},
    {0x78, 60},  {0x79, 109}, {0x7A, 59},  {0x7B, 105}, {0x7C, 106}, {0x7D, 108}, {0x7E, 103},
};

// XKB key codes are the Linux input codes plus 8.
constexpr std::uint32_t kXkbKeycodeOffset = 8;

// Keys without text of their own get the toolkit's function-key characters.
std::optional<char32_t> functionKeyCharacter(xkb_keysym_t keysym) {
    // Both ranges run without gaps, so the distance from F1 carries over: F5 is 4 past F1 and
    // gives 0xF704 + 4 = 0xF708.
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35)
        return char32_t(0xF704 + (keysym - XKB_KEY_F1));
    switch (keysym) {
    case XKB_KEY_Up:
        return 0xF700;
    case XKB_KEY_Down:
        return 0xF701;
    case XKB_KEY_Left:
        return 0xF702;
    case XKB_KEY_Right:
        return 0xF703;
    // Keyboards made for the toolkit's home platform carry Help where PC keyboards carry Insert.
    case XKB_KEY_Insert:
    case XKB_KEY_Help:
        return 0xF746;
    case XKB_KEY_Home:
        return 0xF729;
    case XKB_KEY_Begin:
        return 0xF72A;
    case XKB_KEY_End:
        return 0xF72B;
    case XKB_KEY_Prior:
        return 0xF72C;
    case XKB_KEY_Next:
        return 0xF72D;
    default:
        return std::nullopt;
    }
}

// The accent a dead key types when dead keys are off.
std::optional<char32_t> deadKeyAccent(xkb_keysym_t keysym) {
    // A dead key not listed here yields none, and shortcutCharacters then falls back to
    // translateKeycode, which gives it empty text.
    switch (keysym) {
    case XKB_KEY_dead_grave:
        return U'`';
    case XKB_KEY_dead_acute:
        return U'\u00B4';
    case XKB_KEY_dead_circumflex:
        return U'^';
    case XKB_KEY_dead_tilde:
        return U'~';
    case XKB_KEY_dead_diaeresis:
        return U'\u00A8';
    case XKB_KEY_dead_cedilla:
        return U'\u00B8';
    case XKB_KEY_dead_abovering:
        return U'\u02DA';
    case XKB_KEY_dead_caron:
        return U'\u02C7';
    default:
        return std::nullopt;
    }
}

std::string utf8Of(char32_t c) {
    return QString::fromUcs4(&c, 1).toStdString();
}

// Covers a wider span than the accents listed in deadKeyAccent, so translateKeycode also silences
// dead keys that have no accent there.
bool isDeadKeysym(xkb_keysym_t keysym) {
    return keysym >= XKB_KEY_dead_grave && keysym <= XKB_KEY_dead_greek;
}

// The keysym that Qt's key code names: Latin-1 keys name their (upper-case) character, the
// others are listed.
std::optional<xkb_keysym_t> keysymOfQtKey(int key) {
    // Latin-1 keysyms equal their code points, so Qt::Key_A (0x41) becomes 0x61, the keysym of
    // "a". Lower case matters because keyCodeOfEvent lowers the layout's keysyms before comparing.
    if (key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis)
        return xkb_keysym_t(QChar(char16_t(key)).toLower().unicode());
    // Backtab is what Qt reports for Shift+Tab, hence the same keysym as Tab. Return and Enter
    // stay apart because the main key and the keypad key have different key codes, 0x24 and 0x4C.
    static constexpr std::pair<int, xkb_keysym_t> kSpecialKeys[] = {
        {Qt::Key_Return, XKB_KEY_Return},
        {Qt::Key_Enter, XKB_KEY_KP_Enter},
        {Qt::Key_Tab, XKB_KEY_Tab},
        {Qt::Key_Backtab, XKB_KEY_Tab},
        {Qt::Key_Backspace, XKB_KEY_BackSpace},
        {Qt::Key_Escape, XKB_KEY_Escape},
        {Qt::Key_Delete, XKB_KEY_Delete},
        {Qt::Key_Insert, XKB_KEY_Insert},
        {Qt::Key_Home, XKB_KEY_Home},
        {Qt::Key_End, XKB_KEY_End},
        {Qt::Key_PageUp, XKB_KEY_Prior},
        {Qt::Key_PageDown, XKB_KEY_Next},
        {Qt::Key_Left, XKB_KEY_Left},
        {Qt::Key_Right, XKB_KEY_Right},
        {Qt::Key_Up, XKB_KEY_Up},
        {Qt::Key_Down, XKB_KEY_Down},
        {Qt::Key_Help, XKB_KEY_Help},
    };
    for (const auto& [qtKey, keysym] : kSpecialKeys) {
        if (qtKey == key)
            return keysym;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return xkb_keysym_t(XKB_KEY_F1 + (key - Qt::Key_F1));
    return std::nullopt;
}

#if QT_CONFIG(xcb)
// The display's keyboard map and its active group, when the application runs on X11.
bool loadX11Layout(xkb_context* context, xkb_keymap*& keymap, xkb_state*& state) {
    // The interface is null when the application runs on another platform plugin, such as Wayland;
    // the false result then sends translator() to the named layout.
    auto* application =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = application ? application->connection() : nullptr;
    if (!connection)
        return false;
    // The XKB extension has to be set up on the connection before the device calls below may use
    // it.
    if (!xkb_x11_setup_xkb_extension(
            connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return false;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0)
        return false;
    keymap =
        xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    state = xkb_x11_state_new_from_device(keymap, connection, device);
    // The keymap is released and nulled here because the caller goes on to store another one in
    // the same pointer, which would otherwise leak this one.
    if (!state) {
        xkb_keymap_unref(keymap);
        keymap = nullptr;
        return false;
    }
    // Keep the layout group but drop any modifier held at this moment.
    const auto group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    // The first three masks clear the depressed, latched and locked modifiers, and the last
    // argument sets the group as locked. With the second layout active, group 1 survives while a
    // held Shift or an active Caps Lock does not.
    xkb_state_update_mask(state, 0, 0, 0, 0, 0, group);
    return true;
}
#endif

} // namespace

std::optional<std::uint32_t> evdevCodeOfKeyCode(std::uint16_t keyCode) {
    // Key code 0x00 is a real key (Linux code 30), so a missing entry must be told by an empty
    // optional and not by zero.
    for (const auto& [mac, evdev] : kEvdevCodes) {
        if (mac == keyCode)
            return evdev;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> keyCodeOfEvdevCode(std::uint32_t evdevCode) {
    for (const auto& [mac, evdev] : kEvdevCodes) {
        if (evdev == evdevCode)
            return mac;
    }
    return std::nullopt;
}

std::unique_ptr<KeycodeTranslator> KeycodeTranslator::translator() {
    // The object owns its handles from the start, so each early return hands back a valid
    // translator, perhaps without a layout, and the destructor releases whatever was loaded.
    std::unique_ptr<KeycodeTranslator> translator(new KeycodeTranslator);
    translator->m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!translator->m_context)
        return translator;
#if QT_CONFIG(xcb)
    if (loadX11Layout(translator->m_context, translator->m_keymap, translator->m_state))
        return translator;
#endif
    // Null names take the XKB_DEFAULT_* environment, then the system's defaults.
    translator->m_keymap =
        xkb_keymap_new_from_names(translator->m_context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (translator->m_keymap)
        translator->m_state = xkb_state_new(translator->m_keymap);
    return translator;
}

std::unique_ptr<KeycodeTranslator> KeycodeTranslator::forLayout(const std::string& layout,
                                                                const std::string& variant) {
    std::unique_ptr<KeycodeTranslator> translator(new KeycodeTranslator);
    // The flag keeps the XKB_DEFAULT_* environment out, so that variables on the user's machine
    // cannot alter the requested layout.
    translator->m_context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!translator->m_context)
        return translator;
    // Rules, model and options stay null and take the library's defaults. The two strings only
    // need to outlive the keymap call below.
    xkb_rule_names names{};
    names.layout = layout.c_str();
    names.variant = variant.c_str();
    translator->m_keymap =
        xkb_keymap_new_from_names(translator->m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (translator->m_keymap)
        translator->m_state = xkb_state_new(translator->m_keymap);
    return translator;
}

KeycodeTranslator::~KeycodeTranslator() {
    // The unref functions accept null, so a translator that was only partly loaded is released the
    // same way.
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

std::optional<std::uint32_t> KeycodeTranslator::keysymOf(std::uint16_t keyCode) const {
    const auto evdev = evdevCodeOfKeyCode(keyCode);
    if (!m_state || !evdev)
        return std::nullopt;
    // For key code 0x00 the table gives 30, and adding 8 makes XKB key code 38.
    const xkb_keycode_t key = *evdev + kXkbKeycodeOffset;
    // A key without a name does not exist in this keymap. Returning none here keeps it apart from
    // an existing key without a symbol, which translates to empty text instead of the placeholder.
    if (!xkb_keymap_key_get_name(m_keymap, key))
        return std::nullopt;
    return xkb_state_key_get_one_sym(m_state, key);
}

std::string KeycodeTranslator::translateKeycode(std::uint16_t keyCode) const {
    const auto keysym = keysymOf(keyCode);
    if (!keysym)
        return kUntranslatableKeyText;
    // Must come before the conversion to UTF-32, which has no character for arrows or function
    // keys and would leave them with empty text.
    if (const auto function = functionKeyCharacter(*keysym))
        return utf8Of(*function);
    const std::uint32_t character = xkb_keysym_to_utf32(*keysym);
    if (character == 0 || isDeadKeysym(*keysym))
        return {};
    return utf8Of(character);
}

std::string KeycodeTranslator::shortcutCharacters(std::uint16_t keyCode) const {
    const auto keysym = keysymOf(keyCode);
    if (!keysym)
        return {};
    // Asked first because translateKeycode answers a dead key with empty text; a dead acute key
    // gives U+00B4 here.
    if (const auto accent = deadKeyAccent(*keysym))
        return utf8Of(*accent);
    return translateKeycode(keyCode);
}

std::optional<std::uint16_t> KeycodeTranslator::keyCodeOfEvent(const QKeyEvent& event) const {
    // A scan code settles the matter: 38 becomes Linux code 30 and key code 0x00, while one that
    // the table lacks gives none without trying the search below.
    if (event.nativeScanCode() > kXkbKeycodeOffset)
        return keyCodeOfEvdevCode(event.nativeScanCode() - kXkbKeycodeOffset);
    const auto wanted = keysymOfQtKey(event.key());
    if (!m_keymap || !wanted)
        return std::nullopt;
    // The first key of the first group that types the keysym on its first two levels.
    for (const auto& [mac, evdev] : kEvdevCodes) {
        const xkb_keycode_t key = evdev + kXkbKeycodeOffset;
        // Level 0 is the plain key and level 1 normally the shifted one, so on a US layout "!" is
        // found at level 1 of key code 0x12. A key absent from the keymap reports no symbols and
        // is passed over.
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(m_keymap, key, 0, level, &syms);
            for (int i = 0; i < count; ++i) {
                if (xkb_keysym_to_lower(syms[i]) == *wanted)
                    return mac;
            }
        }
    }
    return std::nullopt;
}

} // namespace ov
