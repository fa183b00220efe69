// OVCHotKey: a system-wide key combination (a virtual key code and modifier flags) with the
// handler that runs when the combination is released, even while another application is in
// front. OVCHotKeyCenter is the process-wide registry that grabs the combinations on the X11
// display's root window and dispatches their key releases; HotKeyCenter registers a KeyShortcut
// through it.
//
// Main thread only: grabs go through the application's display connection and the handlers run
// from its event loop. Registration fails (false, or no hot key from the center) without a
// display of X11 (Wayland, offscreen), for a key code the keyboard lacks, and when another
// client already holds the combination; registrationError() says which. Nothing throws.
#pragma once

#include "appkit/key_shortcut.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QKeyEvent;

namespace ov {

// The identity under which a combination is registered: the library's signature and a
// number that no other registration of the process has had.
struct HotKeyID {
    static constexpr std::uint32_t kSignature = 0x68746b31; // 'htk1'
    std::uint32_t signature = kSignature;
    std::uint32_t id = 0;
    friend bool operator==(const HotKeyID&, const HotKeyID&) = default;
};

class OVCHotKey {
public:
    // Receives the hot key and a key-release event without text whose native virtual key is the
    // hot key's key code.
    using Handler = std::function<void(OVCHotKey&, const QKeyEvent&)>;

    OVCHotKey(std::uint64_t keyCode, std::uint64_t modifierFlags, Handler handler);
    // A registered hot key lets its grab go.
    ~OVCHotKey();
    OVCHotKey(const OVCHotKey&) = delete;
    OVCHotKey& operator=(const OVCHotKey&) = delete;

    // Grabs the combination. A hot key that is registered already lets its old grab go first.
    // On success the hot key gets the next id of the process.
    bool registerHotKey();
    // Lets the grab go (waiting for the display to confirm it); the id keeps its last value.
    void unregisterHotKey();
    [[nodiscard]] bool isRegistered() const { return !m_grabs.empty(); }
    // Why the last registration failed; empty after a success.
    [[nodiscard]] const std::string& registrationError() const { return m_error; }

    void invokeWithEvent(const QKeyEvent& event);

    [[nodiscard]] std::uint64_t keyCode() const { return m_keyCode; }
    [[nodiscard]] std::uint64_t modifierFlags() const { return m_modifierFlags; }
    [[nodiscard]] const Handler& handler() const { return m_handler; }
    [[nodiscard]] std::uint32_t hotKeyID() const { return m_hotKeyID; }
    [[nodiscard]] HotKeyID registrationID() const { return {HotKeyID::kSignature, m_hotKeyID}; }
    // The X key code and modifier mask grabbed, while registered.
    [[nodiscard]] std::uint8_t grabbedKeycode() const { return m_grabbedKeycode; }
    [[nodiscard]] std::uint16_t grabbedModifiers() const { return m_grabbedModifiers; }

    // "OVCHotKey <address>\n\t(key: <code>\n\tflags: (<names> | …))".
    [[nodiscard]] std::string description() const;
    // Same key code and same modifier flags; the handler and the registration take no part.
    [[nodiscard]] bool isEqual(const OVCHotKey& other) const;
    [[nodiscard]] std::uint64_t hash() const { return m_keyCode + m_modifierFlags; }

private:
    Handler m_handler;
    std::uint64_t m_keyCode;
    std::uint64_t m_modifierFlags;
    std::uint32_t m_hotKeyID = 0;
    std::uint8_t m_grabbedKeycode = 0;
    std::uint16_t m_grabbedModifiers = 0;
    std::vector<std::uint16_t> m_grabs; // the modifier masks grabbed (with Lock and NumLock)
    std::string m_error;
};

// The X modifier mask for modifier flags: Command → Control, Control → Mod4 (Super),
// Option → Mod1 (Alt), Shift → Shift; other flags are dropped.
[[nodiscard]] std::uint16_t x11ModifiersFromFlags(std::uint64_t flags);

// The registered hot key that an event's registration id names: the signature and the id must
// both match. Null when none does.
[[nodiscard]] std::shared_ptr<OVCHotKey>
hotKeyForID(const std::vector<std::shared_ptr<OVCHotKey>>& hotKeys, HotKeyID id);

class OVCHotKeyCenter : public QAbstractNativeEventFilter {
public:
    [[nodiscard]] static OVCHotKeyCenter& sharedHotKeyCenter();

    OVCHotKeyCenter();
    // Lets every grab go and stops listening.
    ~OVCHotKeyCenter() override;
    OVCHotKeyCenter(const OVCHotKeyCenter&) = delete;
    OVCHotKeyCenter& operator=(const OVCHotKeyCenter&) = delete;

    // The registered hot key, or null when this center holds the combination already or the
    // display refuses it (`error`, when given, says why).
    std::shared_ptr<OVCHotKey> registerHotKey(std::uint64_t keyCode, std::uint64_t modifierFlags,
                                              OVCHotKey::Handler handler,
                                              std::string* error = nullptr);
    [[nodiscard]] bool hasRegisteredHotKey(std::uint64_t keyCode,
                                           std::uint64_t modifierFlags) const;
    void unregisterHotKey(const std::shared_ptr<OVCHotKey>& hotKey);
    void unregisterHotKey(std::uint64_t keyCode, std::uint64_t modifierFlags);
    [[nodiscard]] std::vector<std::shared_ptr<OVCHotKey>> registeredHotKeys() const {
        return m_hotKeys;
    }

    // Dispatch of one release of a grabbed combination.
    void hotKeyReleased(HotKeyID id, std::uint16_t modifierState, unsigned long timestamp);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::vector<std::shared_ptr<OVCHotKey>> m_hotKeys;
};

class HotKeyCenter {
public:
    HotKeyCenter() = default;
    // Registers through the shared center; null when that refuses.
    std::shared_ptr<OVCHotKey> registerShortcut(const KeyShortcut& shortcut,
                                                OVCHotKey::Handler handler,
                                                std::string* error = nullptr);
};

} // namespace ov
