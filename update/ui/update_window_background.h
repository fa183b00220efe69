// The background of the update framework's windows: white under a light appearance, the window
// colour under a dark one. Call it once when the window is made and again on every palette
// change; it changes nothing when the background is already right.
//
// GUI thread (the process's main thread) only, asserted in debug builds. Nothing fails.
#pragma once

class QColor;
class QWidget;

namespace ov {

void applyUpdateWindowBackground(QWidget& window);
// The colour that call gives the window.
[[nodiscard]] QColor updateWindowBackgroundColor(const QWidget& window);

} // namespace ov
