/*
 * Acts as a second X client through its own Xlib connection, so that its grabs compete with those
 * of the application under test. Requests that change the server end in XSync, so the server has
 * processed them when the method returns. Apart from construction and destruction, the methods
 * need an open connection, so callers check connected() first.
 */
#include "other_x_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <string>

namespace ov::test {
namespace {

// Xlib's error handler is process-wide and takes no user data, so the result travels through this
// global; grabs must not overlap.
bool gAccessRefused = false;
int recordError(Display*, XErrorEvent* error) {
    // Once set, the flag survives later errors of the same grab.
    gAccessRefused = gAccessRefused || error->error_code == BadAccess;
    return 0;
}

Display* display(void* d) {
    return static_cast<Display*>(d);
}

} // namespace

OtherXClient::OtherXClient() : m_display(XOpenDisplay(nullptr)) {}

OtherXClient::~OtherXClient() {
    // Closing the connection also releases the client's grabs and destroys its windows.
    if (m_display)
        XCloseDisplay(display(m_display));
}

void OtherXClient::key(unsigned keycode, bool press) {
    XTestFakeKeyEvent(display(m_display), keycode, press ? True : False, CurrentTime);
    XSync(display(m_display), False);
}

bool OtherXClient::grab(unsigned keycode, unsigned modifiers) {
    gAccessRefused = false;
    XErrorHandler previous = XSetErrorHandler(recordError);
    XGrabKey(display(m_display), static_cast<int>(keycode), modifiers,
             DefaultRootWindow(display(m_display)), True, GrabModeAsync, GrabModeAsync);
    // The refusal arrives asynchronously, so it must be collected before the previous handler
    // returns.
    XSync(display(m_display), False);
    XSetErrorHandler(previous);
    return !gAccessRefused;
}

void OtherXClient::ungrab(unsigned keycode, unsigned modifiers) {
    XUngrabKey(display(m_display), static_cast<int>(keycode), modifiers,
               DefaultRootWindow(display(m_display)));
    XSync(display(m_display), False);
}

unsigned long OtherXClient::makeWindow(int pid, const char* type) {
    Display* d = display(m_display);
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    // Xlib reads format 32 properties as an array of long, even where long has 64 bits.
    const long owner = pid;
    XChangeProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&owner), 1);
    if (type && *type) {
        const Atom kind =
            XInternAtom(d, ("_NET_WM_WINDOW_TYPE_" + std::string(type)).c_str(), False);
        XChangeProperty(d, window, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&kind), 1);
    }
    XSync(d, False);
    return window;
}

void OtherXClient::showWindow(unsigned long window, int x, int y, int width, int height,
                              unsigned rgb) {
    Display* d = display(m_display);
    XMoveResizeWindow(d, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSetWindowBackground(d, window, rgb); // a 24-bit true-colour display takes 0xRRGGBB as it is
    XMapRaised(d, window);
    // A new background does not repaint a window that is already mapped; clearing it does.
    XClearWindow(d, window);
    XSync(d, False);
}

void OtherXClient::publishStacking(const std::vector<unsigned long>& windows) {
    Display* d = display(m_display);
    // An empty list is valid and replaces the earlier one with no entries.
    std::vector<long> values(windows.begin(), windows.end());
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False),
                    XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
    XSync(d, False);
}

} // namespace ov::test
