// The application's connection to its X11 display, for the pieces that talk to the display
// directly (global hot keys, window lists).
//
// Main thread only. Null when the application runs on another platform (Wayland, offscreen)
// or there is no application yet.
#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace ov {

[[nodiscard]] xcb_connection_t* x11Connection();
// The root window of the display's first screen.
[[nodiscard]] std::uint32_t x11RootWindow(xcb_connection_t* connection);

} // namespace ov
