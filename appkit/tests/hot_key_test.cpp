/*
 * Covers the parts of the hot key classes that work without an X11 display: failed registration,
 * comparison and description, and lookup by id. No key is ever grabbed or pressed; the tests look
 * only at return values and at the state left behind.
 */
#include "appkit/modifier_flags.h"
#include "appkit/ovc_hot_key.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(OVCHotKey, WithoutAnX11DisplayRegistrationFailsCleanly) {
    // These tests run on the offscreen platform.
    std::string error;
    auto& center = OVCHotKeyCenter::sharedHotKeyCenter();
    // Failure is reported by a null result and a message, and must leave no entry in the shared
    // center, which outlives this test.
    EXPECT_EQ(center.registerHotKey(0x31, ModifierFlags::command, nullptr, &error), nullptr);
    EXPECT_NE(error.find("X11"), std::string::npos) << error;
    EXPECT_TRUE(center.registeredHotKeys().empty());
    OVCHotKey hotKey(0x31, ModifierFlags::command, nullptr);
    EXPECT_FALSE(hotKey.registerHotKey());
    // Id 0 marks a hot key that is not registered.
    EXPECT_EQ(hotKey.hotKeyID(), 0u);
    HotKeyCenter shortcuts;
    EXPECT_EQ(shortcuts.registerShortcut(KeyShortcut(0x31, ModifierFlags::command), nullptr),
              nullptr);
}

TEST(OVCHotKey, EqualityDescriptionAndModifierMask) {
    const std::uint64_t commandShift = ModifierFlags::command | ModifierFlags::shift;
    OVCHotKey a(0x31, commandShift, nullptr);
    OVCHotKey b(0x31, commandShift, [](OVCHotKey&, const QKeyEvent&) {});
    OVCHotKey withCapsLock(0x31, commandShift | ModifierFlags::capsLock, nullptr);
    // The handlers differ, one null and one a lambda, so equality rests on key code and flags.
    EXPECT_TRUE(a.isEqual(b));
    // Caps Lock counts for equality even though it makes no difference to the X11 modifiers.
    EXPECT_FALSE(a.isEqual(withCapsLock));
    EXPECT_EQ(a.hash(), 0x31 + commandShift);
    // Caps Lock does not reach the display.
    EXPECT_EQ(x11ModifiersFromFlags(commandShift),
              x11ModifiersFromFlags(withCapsLock.modifierFlags()));

    // The key code is printed in decimal, so 0x31 appears as 49.
    EXPECT_NE(a.description().find("\n\t(key: 49\n\tflags: (NSEventModifierFlagCommand | "
                                   "NSEventModifierFlagShift))"),
              std::string::npos)
        << a.description();
    OVCHotKey bare(0x31, ModifierFlags::capsLock, nullptr);
    EXPECT_NE(bare.description().find("ERROR: No valid flags"), std::string::npos);
}

TEST(OVCHotKey, DispatchNeedsTheLibrarysSignatureAndTheID) {
    // Unregistered hot keys answer no id at all.
    std::vector<std::shared_ptr<OVCHotKey>> hotKeys{
        std::make_shared<OVCHotKey>(0x00, ModifierFlags::command, nullptr)};
    // The unregistered key's own id is 0 too, so a plain comparison of ids would wrongly find it.
    EXPECT_EQ(hotKeyForID(hotKeys, {HotKeyID::kSignature, 0}), nullptr);
    EXPECT_EQ(hotKeyForID({}, {HotKeyID::kSignature, 1}), nullptr);
    const HotKeyID foreign{0x12345678, 1};
    EXPECT_FALSE(foreign == HotKeyID{});
}

} // namespace
} // namespace ov
