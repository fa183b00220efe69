#include "appkit/modifier_flags.h"
#include "appkit/ovc_hot_key.h"
#include "other_x_client.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace ov {
namespace {

// Virtual key codes of the letter keys used here and their X key codes (evdev code + 8).
constexpr std::uint16_t kKeyA = 0x00;
constexpr std::uint16_t kKeyS = 0x01;
constexpr std::uint16_t kKeyB = 0x0B;
constexpr unsigned kXKeyA = 30 + 8;
constexpr unsigned kXKeyB = 48 + 8;
constexpr unsigned kXControl = 37;

using test::OtherXClient;
constexpr unsigned ControlMask = OtherXClient::kControlMask;
constexpr unsigned ShiftMask = OtherXClient::kShiftMask;

TEST(HotKeyX11, FiresOnReleaseWithAnEventWithoutText) {
    OtherXClient typist;
    ASSERT_TRUE(typist.connected());
    std::vector<QEvent::Type> types;
    QString text = "unset";
    quint32 virtualKey = 0xFFFF;
    const std::uint64_t flags = ModifierFlags::command;
    auto hotKey = OVCHotKeyCenter::sharedHotKeyCenter().registerHotKey(
        kKeyA, flags, [&](OVCHotKey&, const QKeyEvent& event) {
            types.push_back(event.type());
            text = event.text();
            virtualKey = event.nativeVirtualKey();
        });
    ASSERT_TRUE(hotKey);
    // A second hot key marks where the typing got to: the X server delivers key events in order,
    // so once it fires, every key typed before it has been handled.
    int marks = 0;
    auto marker = OVCHotKeyCenter::sharedHotKeyCenter().registerHotKey(
        kKeyB, flags, [&](OVCHotKey&, const QKeyEvent&) { ++marks; });
    ASSERT_TRUE(marker);
    const auto typeMark = [&] {
        const int before = marks;
        typist.key(kXControl, true);
        typist.key(kXKeyB, true);
        typist.key(kXKeyB, false);
        typist.key(kXControl, false);
        return QTest::qWaitFor([&] { return marks > before; }, 10000);
    };

    // Pressing alone does not fire; the release does, once.
    typist.key(kXControl, true);
    typist.key(kXKeyA, true);
    typist.key(kXKeyA, false);
    typist.key(kXControl, false);
    ASSERT_TRUE(typeMark());
    EXPECT_EQ(types, std::vector<QEvent::Type>{QEvent::KeyRelease});
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(virtualKey, kKeyA);

    // Another combination of the same key does not fire it.
    typist.key(kXKeyA, true);
    typist.key(kXKeyA, false);
    ASSERT_TRUE(typeMark());
    EXPECT_EQ(types.size(), 1u);
    OVCHotKeyCenter::sharedHotKeyCenter().unregisterHotKey(marker);
    OVCHotKeyCenter::sharedHotKeyCenter().unregisterHotKey(hotKey);
    EXPECT_FALSE(hotKey->isRegistered());
}

TEST(HotKeyX11, RefusedWhileAnotherClientHoldsTheCombination) {
    OtherXClient holder;
    ASSERT_TRUE(holder.connected());
    ASSERT_TRUE(holder.grab(kXKeyB, ControlMask));
    auto& center = OVCHotKeyCenter::sharedHotKeyCenter();

    OVCHotKey probe(kKeyS, ModifierFlags::command, nullptr);
    ASSERT_TRUE(probe.registerHotKey());
    const std::uint32_t firstID = probe.hotKeyID();
    probe.unregisterHotKey();

    std::string error;
    EXPECT_EQ(center.registerHotKey(kKeyB, ModifierFlags::command, nullptr, &error), nullptr);
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    EXPECT_FALSE(center.hasRegisteredHotKey(kKeyB, ModifierFlags::command));

    // A refusal uses up no id.
    ASSERT_TRUE(probe.registerHotKey());
    EXPECT_EQ(probe.hotKeyID(), firstID + 1);
    probe.unregisterHotKey();

    holder.ungrab(kXKeyB, ControlMask);
    auto hotKey = center.registerHotKey(kKeyB, ModifierFlags::command, nullptr);
    ASSERT_TRUE(hotKey);
    EXPECT_EQ(hotKey->hotKeyID(), firstID + 2);
    // The same combination again is refused by the center itself.
    EXPECT_EQ(center.registerHotKey(kKeyB, ModifierFlags::command, nullptr), nullptr);
    center.unregisterHotKey(kKeyB, ModifierFlags::command);
    EXPECT_FALSE(hotKey->isRegistered());
    EXPECT_TRUE(holder.grab(kXKeyB, ControlMask)) << "unregistering lets the grab go";
    holder.ungrab(kXKeyB, ControlMask);
}

TEST(HotKeyX11, RegisteringAgainLeavesNoGrabBehind) {
    OtherXClient other;
    ASSERT_TRUE(other.connected());
    {
        OVCHotKey hotKey(kKeyB, ModifierFlags::command | ModifierFlags::shift, nullptr);
        ASSERT_TRUE(hotKey.registerHotKey());
        ASSERT_TRUE(hotKey.registerHotKey());
        EXPECT_FALSE(other.grab(kXKeyB, ControlMask | ShiftMask));
        hotKey.unregisterHotKey();
        EXPECT_TRUE(other.grab(kXKeyB, ControlMask | ShiftMask));
        other.ungrab(kXKeyB, ControlMask | ShiftMask);
        ASSERT_TRUE(hotKey.registerHotKey());
    }
    // Destroying a registered hot key lets its grab go as well.
    EXPECT_TRUE(other.grab(kXKeyB, ControlMask | ShiftMask));
    other.ungrab(kXKeyB, ControlMask | ShiftMask);
}

} // namespace
} // namespace ov
