// Light or dark: what the desktop asks the application to look like.
//
// Dark when the freedesktop settings portal's "color-scheme" says "prefer dark", light when it
// says "prefer light"; otherwise (no portal, no preference) judged from the window palette (dark
// when its window colour is darker than its text). The portal is asked once, with a short
// time-out, and remembered.
//
// Thread rules: GUI thread. Nothing throws.
#pragma once

#include <optional>

class QPalette;

namespace ov {

enum class Appearance { light, dark };

[[nodiscard]] Appearance currentAppearance();
// The palette's judgement alone.
[[nodiscard]] Appearance appearanceOfPalette(const QPalette& palette);
// The portal's value of "color-scheme" (0 no preference, 1 prefer dark, 2 prefer light) turned
// into an appearance; none for "no preference" or an unknown value.
[[nodiscard]] std::optional<Appearance> appearanceOfColorScheme(unsigned value);

} // namespace ov
