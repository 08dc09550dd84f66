#include "platform/x11_errors.h"

#include <mutex>

#include "platform/x11_library.h"

namespace qor::platform::x11 {

namespace {

int drop_error(Display *, XErrorEvent *) { return 0; }

}  // namespace

void keep_errors_nonfatal() {
    if (!xlib().loaded) return;
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    // The handler is only read through the setter: put ours in, and give the
    // place back to whichever handler was there unless it was the default.
    const XErrorHandler was = xlib().XSetErrorHandler(drop_error);
    if (was != xlib().XDefaultError && was != &drop_error) xlib().XSetErrorHandler(was);
}

_XDisplay *open_connection(const char *name) {
    // Without the libraries there is no server to reach.
    if (!xlib().loaded) return nullptr;
    keep_errors_nonfatal();
    return xlib().XOpenDisplay(name);
}

quiet_errors::quiet_errors(_XDisplay *display)
    : display_(display), previous_(reinterpret_cast<handler>(xlib().XSetErrorHandler(drop_error))) {}

quiet_errors::~quiet_errors() {
    if (display_) xlib().XSync(display_, False);
    xlib().XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

}  // namespace qor::platform::x11
