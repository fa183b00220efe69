/*
 * Translates between Qt's modifiers and the stored flag bits through one table read in both
 * directions, so the two mappings cannot drift apart. Bits without a row, such as capsLock, help
 * and function, are dropped.
 */
#include "appkit/modifier_flags.h"

namespace ov {

namespace {

struct ModifierPair {
    Qt::KeyboardModifier qt;
    std::uint64_t flag;
};

// Each modifier and each flag appears once, so these five survive a round trip. Qt's Control with
// Shift gives 0x100000 | 0x20000 = 0x120000.
constexpr ModifierPair kModifierPairs[] = {
    {Qt::ControlModifier, ModifierFlags::command},   {Qt::MetaModifier, ModifierFlags::control},
    {Qt::AltModifier, ModifierFlags::option},        {Qt::ShiftModifier, ModifierFlags::shift},
    {Qt::KeypadModifier, ModifierFlags::numericPad},
};

} // namespace

std::uint64_t modifierFlagsFromQt(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    for (const auto& pair : kModifierPairs) {
        if (modifiers.testFlag(pair.qt))
            flags |= pair.flag;
    }
    return flags;
}

Qt::KeyboardModifiers qtModifiersFromFlags(std::uint64_t flags) {
    Qt::KeyboardModifiers modifiers;
    for (const auto& pair : kModifierPairs) {
        if (flags & pair.flag)
            modifiers |= pair.qt;
    }
    return modifiers;
}

} // namespace ov
