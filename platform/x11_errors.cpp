#include "platform/x11_errors.h"

#include <X11/Xlib.h>

#include <mutex>

// Xlib's own handler, the one XSetErrorHandler answers while nobody else's is
// installed (exported by libX11, declared in its internal header).
extern "C" int _XDefaultError(Display *, XErrorEvent *);

namespace qor::platform::x11 {

namespace {

int drop_error(Display *, XErrorEvent *) { return 0; }

}  // namespace

void keep_errors_nonfatal() {
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    // The handler is only read through the setter: put ours in, and give the
    // place back to whichever handler was there unless it was the default.
    const XErrorHandler was = XSetErrorHandler(drop_error);
    if (was != &_XDefaultError && was != &drop_error) XSetErrorHandler(was);
}

_XDisplay *open_connection(const char *name) {
    keep_errors_nonfatal();
    return XOpenDisplay(name);
}

quiet_errors::quiet_errors(_XDisplay *display)
    : display_(display), previous_(reinterpret_cast<handler>(XSetErrorHandler(drop_error))) {}

quiet_errors::~quiet_errors() {
    if (display_) XSync(display_, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

}  // namespace qor::platform::x11
