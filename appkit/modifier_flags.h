// Modifier flags of keyboard shortcuts, as the stored shortcut forms keep them, and their mapping
// to Qt's modifiers: Command is Ctrl (Qt::ControlModifier), Control is Meta (Qt::MetaModifier),
// Option is Alt and Shift is Shift.
//
// Constants and pure functions: any thread. Nothing fails.
#pragma once

#include <Qt>
#include <cstdint>

namespace ov {

struct ModifierFlags {
    ModifierFlags() = delete;
    static constexpr std::uint64_t capsLock = 1u << 16;
    static constexpr std::uint64_t shift = 1u << 17;
    static constexpr std::uint64_t control = 1u << 18;
    static constexpr std::uint64_t option = 1u << 19;
    static constexpr std::uint64_t command = 1u << 20;
    static constexpr std::uint64_t numericPad = 1u << 21;
    static constexpr std::uint64_t help = 1u << 22;
    static constexpr std::uint64_t function = 1u << 23;
    // Shift, Control, Option and Command.
    static constexpr std::uint64_t standardMask = 0x1e0000;
};

// The flags restricted to Shift, Control, Option and Command.
[[nodiscard]] constexpr std::uint64_t standardModifierFlags(std::uint64_t flags) {
    return flags & ModifierFlags::standardMask;
}

[[nodiscard]] std::uint64_t modifierFlagsFromQt(Qt::KeyboardModifiers modifiers);
[[nodiscard]] Qt::KeyboardModifiers qtModifiersFromFlags(std::uint64_t flags);

} // namespace ov
