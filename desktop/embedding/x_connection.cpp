#include "desktop/embedding/x_connection.h"

#include <atomic>

#include "platform/x11_errors.h"
#include "platform/x11_library.h"

using qor::platform::x11::xlib;

namespace qor::desktop {

namespace {

std::mutex g_lock;
std::atomic<bool> g_failed{false};

Display *shared_display() {
    static Display *display = []() -> Display * {
        if (!xlib().loaded) return nullptr;
        xlib().XInitThreads();
        // Opened with errors made harmless first: the save and restore around
        // each caller's requests then never put Xlib's exiting handler back.
        return qor::platform::x11::open_connection(nullptr);
    }();
    return display;
}

int note_error(Display *, XErrorEvent *) {
    g_failed = true;
    return 0;
}

}  // namespace

x_connection::x_connection() : hold_(g_lock), display_(shared_display()), old_(nullptr) {
    if (!display_) return;
    old_ = xlib().XSetErrorHandler(note_error);
    // Requests made before this caller must not count as its failures.
    xlib().XSync(display_, False);
    g_failed = false;
}

x_connection::~x_connection() {
    if (!display_) return;
    xlib().XSync(display_, False);
    xlib().XSetErrorHandler(old_);
}

bool x_connection::sync() {
    if (!display_) return false;
    xlib().XSync(display_, False);
    const bool ok = !g_failed;
    g_failed = false;
    return ok;
}

bool x_connection::window_exists(unsigned long window) {
    if (!display_ || !window) return false;
    const bool failed_before = g_failed;
    XWindowAttributes a{};
    const bool found = xlib().XGetWindowAttributes(display_, static_cast<Window>(window), &a) != 0;
    g_failed = failed_before;
    return found;
}

}  // namespace qor::desktop
