/*
 * Finds screens and names them, converts between coordinate systems and takes pictures of screens.
 * A screen is known by a hash of its name, and lookups compare that id over Qt's current list. Qt
 * and X11 measure y downwards from the top, while the frames given out here measure it upwards
 * from the bottom of the main screen, so conversions flip around that screen's height. Pictures
 * with chosen windows only are composed: the window manager's list is filtered, then the windows
 * are read through xcb and painted back to front. Without a GUI application or an X11 connection
 * the lookups and lists come back empty.
 */
#include "appkit/screens.h"

#include "appkit/x11_connection.h"
#include "foundation/localized.h"
#include "foundation/runtime_library.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <xcb/composite.h>
#include <xcb/xcb.h>

namespace ov {
namespace {

// The cast is null when there is no application or only a QCoreApplication. The list is then
// empty, and the searches below find nothing instead of asking Qt for screens it does not have.
QList<QScreen*> screens() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::screens()
                                                                        : QList<QScreen*>();
}

// FNV-1a over the screen's name: the same display keeps its id from run to run.
DisplayID hashOfName(const QString& name) {
    std::uint32_t hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 16777619u;
    }
    // A name whose hash happens to equal the invalid id gets 1, so that a present screen is not
    // taken for none.
    return hash == kInvalidDisplayID ? 1u : hash;
}

// Laptop panels are connected through these connectors.
bool isBuiltIn(const QScreen* screen) {
    // Only the start is compared, because connector names carry a number, as in "eDP-1".
    const QString name = screen->name();
    return name.startsWith("eDP") || name.startsWith("LVDS") || name.startsWith("DSI");
}

// Height of the main screen in Qt's units, the axis for flipping y. `found` tells a missing screen
// apart from a height, so callers can leave coordinates unflipped.
double mainScreenHeight(bool& found) {
    QScreen* main = screenWithDisplayID(mainDisplayID());
    found = main != nullptr;
    return main ? main->geometry().height() : 0.0;
}

// The lower edges belong to the frame and the upper ones do not, so a point on the border of two
// adjacent screens matches one of them: x = 1920 is outside a frame from 0 to 1920 and inside the
// next.
bool frameContains(const Rect& frame, Point point) {
    return point.x >= frame.minX() && point.x < frame.maxX() && point.y >= frame.minY() &&
           point.y < frame.maxY();
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // The 1 asks for an existing atom without creating it. A name nobody has registered gives
    // XCB_ATOM_NONE, which cardinals() answers with an empty list. Replies are allocated by xcb
    // and must be released with free.
    const auto cookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of a window property; empty when it is not set.
std::vector<std::uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t property, xcb_atom_t type) {
    if (property == XCB_ATOM_NONE)
        return {};
    // The limit counts 32-bit units, so at most 4096 values are read; a longer property is cut
    // there.
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A property that is not set still gets a reply, with format 0, so this test covers that case
    // as well as values of another width.
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length comes in bytes: 12 bytes are three values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<std::uint32_t>(values, values + count);
}

// The managed windows, front to back: the stacking list is bottom to top.
std::vector<std::uint32_t> clientWindows(xcb_connection_t* connection, xcb_window_t root) {
    std::vector<std::uint32_t> windows =
        cardinals(connection, root, atom(connection, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    // Fallback for window managers without the stacking list. This one is in the order the windows
    // were first mapped, so front to back is then only an approximation.
    if (windows.empty())
        windows =
            cardinals(connection, root, atom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    std::reverse(windows.begin(), windows.end());
    return windows;
}

// Returns the managed windows for which `keep(connection, window)` is true, in front-to-back
// order, which composeWindows relies on. Without an X11 connection the result is empty.
template <class Keep> std::vector<std::uint32_t> windowsWhere(Keep keep) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return {};
    const xcb_window_t root = x11RootWindow(connection);
    std::vector<std::uint32_t> kept;
    for (const std::uint32_t window : clientWindows(connection, root)) {
        if (keep(connection, window))
            kept.push_back(window);
    }
    return kept;
}

// The Composite calls, opened on the first window picture: linked, libxcb-composite would load
// with every start for a feature most sessions never use.
struct CompositeFunctions {
    // A data object of the library and not a function: xcb uses it to identify the extension. The
    // member names must equal the symbol names, since loadComposite makes the lookup string from
    // them.
    xcb_extension_t* xcb_composite_id;
    decltype(&::xcb_composite_query_version) xcb_composite_query_version;
    decltype(&::xcb_composite_query_version_reply) xcb_composite_query_version_reply;
    decltype(&::xcb_composite_redirect_subwindows_checked)
        xcb_composite_redirect_subwindows_checked;
};

std::optional<CompositeFunctions> loadComposite() {
    RuntimeLibrary library("libxcb-composite.so.0");
    CompositeFunctions functions{};
#define CW_RESOLVE(name) library.resolve(#name, functions.name)
    // One missing symbol makes the whole set unusable, so callers never meet a half-filled table.
    const bool complete = CW_RESOLVE(xcb_composite_id) && CW_RESOLVE(xcb_composite_query_version) &&
                          CW_RESOLVE(xcb_composite_query_version_reply) &&
                          CW_RESOLVE(xcb_composite_redirect_subwindows_checked);
#undef CW_RESOLVE
    if (!complete)
        return std::nullopt;
    return functions;
}

// Keeps every top-level window's contents in a pixmap of its own, so that a window's picture is
// whole even where other windows cover it. Automatic redirection leaves the screen as it was.
// Once per connection; without the Composite extension (or its library), covered parts read as
// whatever is on screen there.
void keepWindowContents(xcb_connection_t* connection, xcb_window_t root) {
    static xcb_connection_t* redirected = nullptr;
    if (redirected == connection)
        return;
    // Noted before anything can fail, so a missing library or extension is not tried again for
    // each picture on this connection.
    redirected = connection;
    static const std::optional<CompositeFunctions> loaded = loadComposite();
    if (!loaded)
        return;
    const CompositeFunctions& composite = *loaded;
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, composite.xcb_composite_id);
    if (!extension || !extension->present)
        return;
    // The Composite protocol wants the client to announce its version before other requests. The
    // reply is awaited and released; its content is not needed.
    std::free(composite.xcb_composite_query_version_reply(
        connection, composite.xcb_composite_query_version(connection, 0, 4), nullptr));
    // The checked form delivers an error here instead of into the event queue. A failure is
    // accepted, and pictures then show what is on screen.
    if (xcb_generic_error_t* error =
            xcb_request_check(connection, composite.xcb_composite_redirect_subwindows_checked(
                                              connection, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC)))
        std::free(error);
}

// One window's contents and where it stands on the root window; null when it is not shown.
struct WindowPicture {
    QImage image;
    QPoint origin;
};

WindowPicture windowPicture(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    using Attributes = std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)>;
    const Attributes attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                        nullptr),
        &std::free);
    // The server refuses to read the image of a window that is not viewable, so unmapped windows,
    // and those with an unmapped parent, end here.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};
    using Geometry = std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)>;
    const Geometry geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
        &std::free);
    using Translation = std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)>;
    // The position in the geometry reply is relative to the parent, which is often the window
    // manager's frame. Translating the window's 0,0 gives its place on the root window.
    const Translation translation(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr),
        &std::free);
    if (!geometry || !translation || geometry->width == 0 || geometry->height == 0)
        return {};
    const int width = geometry->width;
    const int height = geometry->height;
    using Image = std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)>;
    const Image reply(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          geometry->width, geometry->height, ~0u),
                            nullptr),
        &std::free);
    // Only the usual true-colour layouts: 32 bits per pixel, depth 24 or 32.
    const int length = reply ? xcb_get_image_data_length(reply.get()) : 0;
    // The length test also guards the reads below: a 100 x 50 window needs at least 20000 bytes.
    if (!reply || (reply->depth != 24 && reply->depth != 32) || length < width * height * 4)
        return {};
    const auto* data = xcb_get_image_data(reply.get());
    // Taken from the data rather than from the width, so any padding at the end of a row is
    // included.
    const int stride = length / height;
    const QImage::Format format =
        reply->depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // The constructor only wraps the reply's memory, which is released when this function returns;
    // copy() gives the image pixels of its own.
    QImage image = QImage(data, width, height, stride, format).copy();
    // A depth-24 pixel leaves its top byte undefined; the picture is opaque.
    if (reply->depth == 24) {
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] |= 0xFF000000u;
        }
    }
    return {std::move(image), QPoint(translation->dst_x, translation->dst_y)};
}

// The screen's area made from `frontToBack` windows alone, painted back to front over a
// transparent (or, when `opaque`, black) ground, sized as the screen's frame in points.
QImage composeWindows(QScreen* screen, const std::vector<std::uint32_t>& frontToBack, bool opaque) {
    xcb_connection_t* connection = x11Connection();
    if (!screen || !connection)
        return {};
    const xcb_window_t root = x11RootWindow(connection);
    // Must come before the windows are read, or covered parts would show the windows in front of
    // them.
    keepWindowContents(connection, root);
    const qreal ratio = screen->devicePixelRatio();
    const QRect frame = screen->geometry();
    // Windows are measured in device pixels, the screen in points. At a ratio of 2 a 1920 x 1080
    // screen is composed at 3840 x 2160 and scaled down at the end.
    const QRect area(frame.topLeft() * ratio, frame.size() * ratio);
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? Qt::black : Qt::transparent);
    {
        // The inner block ends the painter before the image is converted or replaced, which must
        // not happen while it is being painted on.
        QPainter painter(&image);
        // The list is front to back, so it is walked in reverse and nearer windows cover farther
        // ones.
        for (auto window = frontToBack.rbegin(); window != frontToBack.rend(); ++window) {
            const WindowPicture picture = windowPicture(connection, root, *window);
            // Hidden or unreadable windows are passed over. The others move from root to screen
            // coordinates: on a screen starting at x = 1920, a window at 2000 is drawn at 80.
            if (!picture.image.isNull())
                painter.drawImage(picture.origin - area.topLeft(), picture.image);
        }
    }
    if (opaque)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (image.size() != frame.size())
        image = image.scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

DisplayID displayID(const QScreen* screen) {
    return screen ? hashOfName(screen->name()) : kInvalidDisplayID;
}

DisplayID mainDisplayID() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return application ? displayID(QGuiApplication::primaryScreen()) : kInvalidDisplayID;
}

// The display's model name under "DisplayProductName", in a dictionary with the current locale as
// its only key. An unknown display or an empty model gives nullopt, so a result always holds a
// name.
std::optional<PlistValue::Dictionary> DisplayInfoDictionary(DisplayID display) {
    const QScreen* screen = screenWithDisplayID(display);
    if (!screen || screen->model().isEmpty())
        return std::nullopt;
    PlistValue::Dictionary names;
    names[QLocale().name().toStdString()] = PlistValue(screen->model().toStdString());
    PlistValue::Dictionary info;
    info["DisplayProductName"] = PlistValue(std::move(names));
    return info;
}

// Frame of the screen with y upwards and the main screen's bottom at 0. With a main screen 1080
// high, a 1200 high screen whose Qt top is 0 starts at 1080 - 0 - 1200 = -120. `screen` must not
// be null.
Rect screenFrame(const QScreen* screen) {
    const QRect geometry = screen->geometry();
    bool found = false;
    const double height = mainScreenHeight(found);
    const Rect display(geometry.x(), geometry.y(), geometry.width(), geometry.height());
    return found ? flippedRect(display, height) : display;
}

QScreen* screenWithMenubar() {
    return screenWithDisplayID(mainDisplayID());
}

QScreen* screenWithDisplayID(DisplayID display) {
    if (display == kInvalidDisplayID)
        return nullptr;
    for (QScreen* screen : screens()) {
        // If two screens report the same name they share an id, and the first in Qt's list is
        // returned.
        if (displayID(screen) == display)
            return screen;
    }
    return nullptr;
}

QScreen* screenWithPoint(Point point) {
    for (QScreen* screen : screens()) {
        if (frameContains(screenFrame(screen), point))
            return screen;
    }
    return nullptr;
}

QScreen* screenWithFrame(const Rect& frame) {
    for (QScreen* screen : screens()) {
        if (screenFrame(screen) == frame)
            return screen;
    }
    return nullptr;
}

// Tries the names from specific to general: built-in panel, the model reported by the display, and
// last a text with the size, such as "Screen (1920 x 1080)". `screen` must not be null.
std::string localizedDisplayName(const QScreen* screen) {
    if (isBuiltIn(screen))
        return localized("Built-in Display", "name of a laptop's own screen");
    if (const auto info = DisplayInfoDictionary(displayID(screen))) {
        // at() cannot fail here, because DisplayInfoDictionary sets this key whenever it returns a
        // value.
        const PlistValue& names = info->at("DisplayProductName");
        if (names.isDictionary() && !names.asDictionary().empty() &&
            names.asDictionary().begin()->second.isString())
            return names.asDictionary().begin()->second.asString();
    }
    if (isAirPlay(screen))
        return localized("AirPlay", "name of a screen reached through AirPlay");
    char text[64];
    std::snprintf(text, sizeof text, "Screen (%d x %d)", screen->geometry().width(),
                  screen->geometry().height());
    return text;
}

bool isAirPlay(const QScreen*) {
    return false;
}

QImage screenshot(QScreen* screen) {
    if (!screen)
        return {};
    // Window 0 means the whole screen. The pixmap is null where the platform does not allow
    // grabbing.
    const QPixmap picture = screen->grabWindow(0);
    if (picture.isNull())
        return {};
    QImage image = picture.toImage();
    const QSize size = screen->geometry().size();
    // On a scaled display the grab has more pixels than the screen has points; the result is
    // brought to the size in points, as composeWindows does.
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage screenshotWithoutWindows(QScreen* screen) {
    // Leaves the desktop and dock windows only, on a transparent ground where neither covers the
    // screen.
    return composeWindows(screen, CGWindowListOfDesktopElements(), false);
}

QImage screenshotExcludingPID(QScreen* screen, std::int32_t pid) {
    return composeWindows(screen, CGWindowListExcludingPID(pid), true);
}

std::vector<std::uint32_t> CGWindowListExcludingPID(std::int32_t pid) {
    return windowsWhere([pid](xcb_connection_t* connection, std::uint32_t window) {
        const auto owner =
            cardinals(connection, window, atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
        // Windows that do not state a process id are kept, since nothing shows that they belong to
        // `pid`.
        return owner.empty() || static_cast<std::int32_t>(owner.front()) != pid;
    });
}

std::vector<std::uint32_t> CGWindowListOfDesktopElements() {
    return windowsWhere([](xcb_connection_t* connection, std::uint32_t window) {
        const xcb_atom_t desktop = atom(connection, "_NET_WM_WINDOW_TYPE_DESKTOP");
        const xcb_atom_t dock = atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
        // A window may list several types; one match is enough.
        for (const std::uint32_t type : cardinals(
                 connection, window, atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM)) {
            if (type == desktop || type == dock)
                return true;
        }
        return false;
    });
}

bool GCIsProcessTrusted(bool) {
    // On X11 every client may read other windows and send input; elsewhere (Wayland, no
    // display) the application can do neither, and there is nobody to ask for it.
    return x11Connection() != nullptr;
}

// Its own inverse for the same height: at 1080, y = 100 becomes 980 and 980 becomes 100 again. The
// conversions in both directions therefore share it.
Point flippedPoint(Point point, double height) {
    return {point.x, height - point.y};
}

// The origin moves to the opposite horizontal edge, so the rectangle's height is subtracted as
// well: at 1080, y = 100 with height 200 becomes 780, and flipping again gives 100.
Rect flippedRect(const Rect& rect, double height) {
    return {rect.origin.x, height - rect.origin.y - rect.size.height, rect.size.width,
            rect.size.height};
}

// For global coordinates, flipped around the main screen whichever screen the point is on. Without
// a main screen the point comes back unchanged.
Point convertPointFromNSScreenToCGDisplay(Point point) {
    bool found = false;
    const double height = mainScreenHeight(found);
    return found ? flippedPoint(point, height) : point;
}

Point convertPointFromCGDisplayToNSScreen(Point point) {
    return convertPointFromNSScreenToCGDisplay(point);
}

Rect convertRectFromNSScreenToCGDisplay(const Rect& rect) {
    bool found = false;
    const double height = mainScreenHeight(found);
    return found ? flippedRect(rect, height) : rect;
}

Rect convertRectFromCGDisplayToNSScreen(const Rect& rect) {
    return convertRectFromNSScreenToCGDisplay(rect);
}

// The forms that take a screen flip around that screen's own height and add no offset for its
// place among the others. They agree with the global forms only when the screen is as high as the
// main one. `screen` must not be null.
Point convertPointFromNSScreenToCGDisplay(const QScreen* screen, Point point) {
    return flippedPoint(point, screen->geometry().height());
}

Point convertPointFromCGDisplayToNSScreen(const QScreen* screen, Point point) {
    return flippedPoint(point, screen->geometry().height());
}

Rect convertRectFromNSScreenToCGDisplay(const QScreen* screen, const Rect& rect) {
    return flippedRect(rect, screen->geometry().height());
}

Rect convertRectFromCGDisplayToNSScreen(const QScreen* screen, const Rect& rect) {
    return flippedRect(rect, screen->geometry().height());
}

void centerOnScreen(QWidget& window) {
    QScreen* screen = screenWithMenubar();
    if (!screen) {
        return;
    }
    // Uses the frame with the window manager's decoration, because move() places the frame's
    // corner; centring the bare contents would put the window off by the title bar. The available
    // area leaves out panels and docks.
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

} // namespace ov
