/*
 * Grabs key combinations on the X11 root window and runs a handler when a grabbed combination is
 * released. The center creates a hot key, has it grab its key, and keeps a shared pointer to it in
 * its list. Qt then passes native events to the center's filter, which compares key code and
 * modifiers with the list and dispatches a match by registration id. A hot key counts as
 * registered exactly while its list of grabbed masks is non-empty, and the ids come from one
 * counter for the process.
 */
#include "appkit/ovc_hot_key.h"

#include "appkit/keycode_translator.h"
#include "appkit/modifier_flags.h"
#include "appkit/x11_connection.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

namespace ov {
namespace {

// Starts at 1 because 0 is the id of a hot key that has never been registered. Only a completed
// registration takes a number. The counter is a plain integer, so registration must stay on one
// thread.
std::uint32_t gNextHotKeyID = 1;

// The modifiers that must not keep a combination from firing: Caps Lock and Num Lock (Mod2 on
// every keyboard map X servers ship).
constexpr std::uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                        XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The four bits x11ModifiersFromFlags() can produce. A modifier added there must be added here
// too, or the event filter would strip it and the comparison with the grabbed mask would fail.
constexpr std::uint16_t kRelevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

} // namespace

// Command with Shift, for example, gives 4 | 1 = 5. Without any of the four flags the mask is 0,
// which grabs the bare key.
std::uint16_t x11ModifiersFromFlags(std::uint64_t flags) {
    std::uint16_t mask = 0;
    if (flags & ModifierFlags::command)
        mask |= XCB_MOD_MASK_CONTROL;
    if (flags & ModifierFlags::control)
        mask |= XCB_MOD_MASK_4;
    if (flags & ModifierFlags::option)
        mask |= XCB_MOD_MASK_1;
    if (flags & ModifierFlags::shift)
        mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

OVCHotKey::OVCHotKey(std::uint64_t keyCode, std::uint64_t modifierFlags, Handler handler)
    : m_handler(std::move(handler)), m_keyCode(keyCode), m_modifierFlags(modifierFlags) {}

OVCHotKey::~OVCHotKey() {
    if (isRegistered())
        unregisterHotKey();
}

// Registration is all or nothing: either every lock variant is grabbed and the members are
// updated, or the grabs made so far are undone, the hot key stays unregistered and m_error holds
// the reason.
bool OVCHotKey::registerHotKey() {
    // Registering again must not leave the first grab behind.
    if (isRegistered())
        unregisterHotKey();
    m_error.clear();
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        m_error = "Global hot keys need an X11 display.";
        return false;
    }
    // Only the low 16 bits of the key code are looked up, while the error text below prints the
    // whole value. Evdev code 30 becomes X key code 38, and 247 is the highest code that still
    // fits, as 255.
    const std::optional<std::uint32_t> evdev =
        evdevCodeOfKeyCode(static_cast<std::uint16_t>(m_keyCode & 0xFFFF));
    // X numbers keys by their evdev code plus 8, within one byte.
    if (!evdev || *evdev + 8 > 255) {
        char text[96];
        std::snprintf(text, sizeof text, "The key code 0x%llx has no key on this keyboard.",
                      static_cast<unsigned long long>(m_keyCode));
        m_error = text;
        return false;
    }
    const auto keycode = static_cast<xcb_keycode_t>(*evdev + 8);
    const std::uint16_t modifiers = x11ModifiersFromFlags(m_modifierFlags);
    const xcb_window_t root = x11RootWindow(connection);
    // Collected locally so that isRegistered() stays false until the last grab has succeeded.
    std::vector<std::uint16_t> grabbed;
    // X matches a grab against the exact modifier state, so each lock state needs a grab of its
    // own. For Control (4) the masks are 4, 6 with Caps Lock, 20 with Num Lock and 22 with both.
    for (const std::uint16_t lock : kLockMasks) {
        const std::uint16_t mask = modifiers | lock;
        // The checked request lets the next line wait for this grab's own error instead of having
        // it turn up later in the event loop. The asynchronous modes keep keyboard and pointer
        // events flowing while the key is held.
        xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, root, mask, keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            // The code is read before the error is freed. An access error means another client
            // holds this key and mask.
            const bool taken = error->error_code == XCB_ACCESS;
            std::free(error);
            for (const std::uint16_t done : grabbed)
                xcb_ungrab_key(connection, keycode, root, done);
            // The ungrab requests are only buffered, so they are pushed out before returning.
            xcb_flush(connection);
            m_error = taken ? "The key combination is in use by another application."
                            : "The display refused the key combination.";
            return false;
        }
        grabbed.push_back(mask);
    }
    // From here on isRegistered() is true. The key code and mask are stored beside the grabs
    // because the ungrab and the event filter need exactly the values that were grabbed.
    m_grabs = std::move(grabbed);
    m_grabbedKeycode = keycode;
    m_grabbedModifiers = modifiers;
    m_hotKeyID = gNextHotKeyID++;
    return true;
}

void OVCHotKey::unregisterHotKey() {
    // Without a connection or without grabs there is nothing to ask of the server, so calling this
    // on an unregistered hot key does nothing.
    if (xcb_connection_t* connection = x11Connection(); connection && !m_grabs.empty()) {
        const xcb_window_t root = x11RootWindow(connection);
        for (const std::uint16_t mask : m_grabs)
            xcb_ungrab_key(connection, m_grabbedKeycode, root, mask);
        // A round trip: once this returns, the server has let the grabs go and another
        // client may take the combination.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    // Cleared even when the connection is gone, so the hot key never goes on counting as
    // registered.
    m_grabs.clear();
}

// Runs the handler synchronously; an empty handler is skipped, since calling an empty
// std::function would throw.
void OVCHotKey::invokeWithEvent(const QKeyEvent& event) {
    if (m_handler)
        m_handler(*this, event);
}

std::string OVCHotKey::description() const {
    std::string flags;
    // The order of this table, not the bit values, sets the order of the names: Shift with Command
    // reads "(NSEventModifierFlagCommand | NSEventModifierFlagShift)".
    const std::pair<std::uint64_t, const char*> names[] = {
        {ModifierFlags::control, "NSEventModifierFlagControl"},
        {ModifierFlags::command, "NSEventModifierFlagCommand"},
        {ModifierFlags::shift, "NSEventModifierFlagShift"},
        {ModifierFlags::option, "NSEventModifierFlagOption"},
    };
    for (const auto& [flag, name] : names) {
        if (!(m_modifierFlags & flag))
            continue;
        flags += flags.empty() ? "" : " | ";
        flags += name;
    }
    flags = flags.empty() ? "ERROR: No valid flags" : "(" + flags + ")";
    char head[64];
    std::snprintf(head, sizeof head, "<OVCHotKey: %p>", static_cast<const void*>(this));
    return std::string(head) + "\n\t(key: " + std::to_string(m_keyCode) + "\n\tflags: " + flags +
           ")";
}

bool OVCHotKey::isEqual(const OVCHotKey& other) const {
    return m_keyCode == other.m_keyCode && m_modifierFlags == other.m_modifierFlags;
}

// The pointers in the list must not be null.
std::shared_ptr<OVCHotKey> hotKeyForID(const std::vector<std::shared_ptr<OVCHotKey>>& hotKeys,
                                       HotKeyID id) {
    for (const auto& hotKey : hotKeys) {
        // The registration check matters because an unregistered hot key keeps its last id and
        // would otherwise still be found by it.
        if (hotKey->isRegistered() && hotKey->registrationID() == id)
            return hotKey;
    }
    return nullptr;
}

OVCHotKeyCenter& OVCHotKeyCenter::sharedHotKeyCenter() {
    // Kept for the life of the process: hot keys may be registered until the very end.
    static auto* center = new OVCHotKeyCenter;
    return *center;
}

// The filter is installed only here, so the application object must exist before the first center
// is created; a later registration does not make up for it.
OVCHotKeyCenter::OVCHotKeyCenter() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installNativeEventFilter(this);
}

OVCHotKeyCenter::~OVCHotKeyCenter() {
    // Iterates over a copy because unregisterHotKey() erases from m_hotKeys.
    const std::vector<std::shared_ptr<OVCHotKey>> hotKeys = m_hotKeys;
    for (const auto& hotKey : hotKeys)
        unregisterHotKey(hotKey);
    // The application may already be gone when a center is destroyed late.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

std::shared_ptr<OVCHotKey> OVCHotKeyCenter::registerHotKey(std::uint64_t keyCode,
                                                           std::uint64_t modifierFlags,
                                                           OVCHotKey::Handler handler,
                                                           std::string* error) {
    // Compares the full key code and flags before anything is grabbed, so a refused duplicate
    // leaves the existing registration untouched.
    if (hasRegisteredHotKey(keyCode, modifierFlags)) {
        if (error)
            *error = "The key combination is registered already.";
        return nullptr;
    }
    auto hotKey = std::make_shared<OVCHotKey>(keyCode, modifierFlags, std::move(handler));
    if (!hotKey->registerHotKey()) {
        if (error)
            *error = hotKey->registrationError();
        return nullptr;
    }
    // Only a hot key that holds its grabs enters the list. The center and the caller share
    // ownership, so dropping the returned pointer does not end the registration.
    m_hotKeys.push_back(hotKey);
    return hotKey;
}

bool OVCHotKeyCenter::hasRegisteredHotKey(std::uint64_t keyCode,
                                          std::uint64_t modifierFlags) const {
    return std::any_of(m_hotKeys.begin(), m_hotKeys.end(), [&](const auto& hotKey) {
        return hotKey->keyCode() == keyCode && hotKey->modifierFlags() == modifierFlags;
    });
}

// Removes by pointer identity and then releases the grabs, even for a hot key this center does not
// hold. The argument must not be a reference to an element of m_hotKeys itself, since the erase
// would move or destroy it before the last line uses it.
void OVCHotKeyCenter::unregisterHotKey(const std::shared_ptr<OVCHotKey>& hotKey) {
    if (!hotKey)
        return;
    std::erase(m_hotKeys, hotKey);
    hotKey->unregisterHotKey();
}

void OVCHotKeyCenter::unregisterHotKey(std::uint64_t keyCode, std::uint64_t modifierFlags) {
    // The copy keeps the passed pointer valid while the overload above erases from m_hotKeys.
    const std::vector<std::shared_ptr<OVCHotKey>> hotKeys = m_hotKeys;
    for (const auto& hotKey : hotKeys) {
        if (hotKey->keyCode() == keyCode && hotKey->modifierFlags() == modifierFlags) {
            unregisterHotKey(hotKey);
            return;
        }
    }
}

void OVCHotKeyCenter::hotKeyReleased(HotKeyID id, std::uint16_t modifierState,
                                     unsigned long timestamp) {
    // This local pointer keeps the hot key alive while its handler runs, even if the handler
    // unregisters it.
    const std::shared_ptr<OVCHotKey> hotKey = hotKeyForID(m_hotKeys, id);
    if (!hotKey)
        return;
    // The Qt modifiers are derived from the registered flags, not from the live state. The native
    // fields carry the X key code as scan code, the low 16 bits of the key code as virtual key,
    // and the raw X state including the lock bits.
    QKeyEvent event(QEvent::KeyRelease, Qt::Key_unknown,
                    qtModifiersFromFlags(standardModifierFlags(hotKey->modifierFlags())),
                    hotKey->grabbedKeycode(), static_cast<quint32>(hotKey->keyCode() & 0xFFFF),
                    modifierState, QString(), false);
    event.setTimestamp(static_cast<quint64>(timestamp));
    hotKey->invokeWithEvent(event);
}

// Returning true stops the event from reaching Qt's own handling; false passes it on.
bool OVCHotKeyCenter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || m_hotKeys.empty())
        return false;
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off: 0x83 becomes 3, a
    // key release.
    const std::uint8_t type = generic->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release events share one layout, so this cast serves both types.
    const auto* key = static_cast<const xcb_key_release_event_t*>(message);
    // Drops lock and pointer button bits. Control with Num Lock on arrives as 20 and is compared
    // as 4.
    const std::uint16_t modifiers = key->state & kRelevantModifiers;
    for (const auto& hotKey : m_hotKeys) {
        if (!hotKey->isRegistered() || hotKey->grabbedKeycode() != key->detail ||
            hotKey->grabbedModifiers() != modifiers)
            continue;
        // The combination fires when it is released; its press goes no further either.
        if (type == XCB_KEY_RELEASE)
            hotKeyReleased(hotKey->registrationID(), key->state, key->time);
        // Leaves at once because the handler may have changed m_hotKeys, which would invalidate
        // the loop's iterator.
        return true;
    }
    return false;
}

std::shared_ptr<OVCHotKey> HotKeyCenter::registerShortcut(const KeyShortcut& shortcut,
                                                          OVCHotKey::Handler handler,
                                                          std::string* error) {
    return OVCHotKeyCenter::sharedHotKeyCenter().registerHotKey(
        shortcut.keyCode, shortcut.modifierFlags, std::move(handler), error);
}

} // namespace ov
