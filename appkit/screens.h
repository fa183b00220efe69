// Screens by display id, point and frame; names of displays for users; pictures of a screen;
// the window lists of the X11 display; and conversions between the screen coordinate system
// (the library's geometry: origin at the bottom left of the main screen, y upwards) and the
// display coordinate system (origin at the top left, y downwards, as Qt's screens use).
//
// A display id is a stable hash of the screen's name, never 0: 0 is the invalid id and matches
// no screen. Main thread (QScreen and the display connection live there). Lookups and pictures
// that cannot be made answer null; nothing throws.
#pragma once

#include "appkit/geometry.h"
#include "foundation/plist_value.h"

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QScreen;
class QWidget;

namespace ov {

using DisplayID = std::uint32_t;
inline constexpr DisplayID kInvalidDisplayID = 0;

// The id of the primary screen (the one with the menu bar), or the invalid id without screens.
[[nodiscard]] DisplayID mainDisplayID();
[[nodiscard]] DisplayID displayID(const QScreen* screen);
// The display's names by language: {"DisplayProductName": {language: name}}; none when the
// display reports no model.
[[nodiscard]] std::optional<PlistValue::Dictionary> DisplayInfoDictionary(DisplayID display);

// The screen's frame in the screen coordinate system.
[[nodiscard]] Rect screenFrame(const QScreen* screen);

[[nodiscard]] QScreen* screenWithMenubar();
[[nodiscard]] QScreen* screenWithDisplayID(DisplayID display);
// The first screen whose frame holds the point (minimum edges inside, maximum edges outside).
[[nodiscard]] QScreen* screenWithPoint(Point point);
// The first screen whose frame is exactly this one.
[[nodiscard]] QScreen* screenWithFrame(const Rect& frame);

// Moves a top-level window so that its frame is centred in the available area of the screen with
// the menu bar (as windows are centred when shown); nothing without screens.
void centerOnScreen(QWidget& window);

// "Built-in Display" for a laptop's own panel, else the display's product name, else
// "Screen (W x H)" with its size in whole points.
[[nodiscard]] std::string localizedDisplayName(const QScreen* screen);
// Displays reached through AirPlay: there are none on this platform.
[[nodiscard]] bool isAirPlay(const QScreen* screen);

// The whole display with its windows, sized as the screen's frame in points; null where the
// platform gives no picture of the screen.
[[nodiscard]] QImage screenshot(QScreen* screen);
// The display made only from the desktop, dock and panel windows (transparent elsewhere), sized
// as the screen's frame; the windows' own contents are composed in stacking order, so what other
// windows cover shows too (the display's Composite extension keeps it). Null without X11.
[[nodiscard]] QImage screenshotWithoutWindows(QScreen* screen);
// The display made from every shown window except those of one process, composed the same way
// on black (opaque); null without X11.
[[nodiscard]] QImage screenshotExcludingPID(QScreen* screen, std::int32_t pid);

// Window lists of the X11 display's window manager (EWMH), front to back; empty without X11
// or without a window manager that publishes them.
[[nodiscard]] std::vector<std::uint32_t> CGWindowListExcludingPID(std::int32_t pid);
// The windows of the desktop and the docks and panels.
[[nodiscard]] std::vector<std::uint32_t> CGWindowListOfDesktopElements();

// Whether the process may read other applications' windows and send them input: yes on an X11
// display (nothing there asks for a grant, so `prompt` shows nothing), no on any other.
[[nodiscard]] bool GCIsProcessTrusted(bool prompt);

// y becomes H − y (H: the main screen's height; the value is kept unchanged without a main
// screen), a rectangle's y becomes H − y − h. Each is its own inverse.
[[nodiscard]] Point convertPointFromNSScreenToCGDisplay(Point point);
[[nodiscard]] Point convertPointFromCGDisplayToNSScreen(Point point);
[[nodiscard]] Rect convertRectFromNSScreenToCGDisplay(const Rect& rect);
[[nodiscard]] Rect convertRectFromCGDisplayToNSScreen(const Rect& rect);
// The same relative to one screen's own height.
[[nodiscard]] Point convertPointFromNSScreenToCGDisplay(const QScreen* screen, Point point);
[[nodiscard]] Point convertPointFromCGDisplayToNSScreen(const QScreen* screen, Point point);
[[nodiscard]] Rect convertRectFromNSScreenToCGDisplay(const QScreen* screen, const Rect& rect);
[[nodiscard]] Rect convertRectFromCGDisplayToNSScreen(const QScreen* screen, const Rect& rect);
// The flips themselves, for a given height.
[[nodiscard]] Point flippedPoint(Point point, double height);
[[nodiscard]] Rect flippedRect(const Rect& rect, double height);

} // namespace ov
