#include "other_x_client.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace ov::test {
namespace {

bool gAccessRefused = false;
int recordError(Display*, XErrorEvent* error) {
    gAccessRefused = gAccessRefused || error->error_code == BadAccess;
    return 0;
}

Display* display(void* d) {
    return static_cast<Display*>(d);
}

} // namespace

OtherXClient::OtherXClient() : m_display(XOpenDisplay(nullptr)) {}

OtherXClient::~OtherXClient() {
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
    XSync(display(m_display), False);
    XSetErrorHandler(previous);
    return !gAccessRefused;
}

void OtherXClient::ungrab(unsigned keycode, unsigned modifiers) {
    XUngrabKey(display(m_display), static_cast<int>(keycode), modifiers,
               DefaultRootWindow(display(m_display)));
    XSync(display(m_display), False);
}

} // namespace ov::test
