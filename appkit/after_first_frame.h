// Work that must wait until a window is on screen, run right after its first frame instead of
// before it.
//
// A zero timer started when a window is shown fires before the window system has exposed the
// window, so what it builds (a sheet, say) delays the window's first frame. `afterFirstFrame`
// runs `action` once, on the event loop's next turn after `window`'s first expose has been
// painted; if the window is already on screen, on the next turn.
//
// Thread rules: GUI thread. `window` is a top-level widget, shown now or later. `action` does not
// run if `context` or `window` is destroyed first, and never runs while the window is hidden
// before its first expose.
#pragma once

#include <functional>

class QObject;
class QWidget;

namespace ov {

void afterFirstFrame(QWidget* window, QObject* context, std::function<void()> action);

} // namespace ov
