// The embedding code's own X connection: native windows made for components
// (the GL box's window) and questions about windows of other programs (a
// host's window) go through it, on the main thread, one caller at a time.
// Its errors are dropped while a caller holds it: a window that went away
// answers as missing.
#pragma once

#include <X11/Xlib.h>

#include <mutex>

namespace qor::desktop {

class x_connection {
public:
    x_connection();
    ~x_connection();
    x_connection(const x_connection &) = delete;
    x_connection &operator=(const x_connection &) = delete;

    // Null when no display could be opened.
    Display *display() const { return display_; }
    // Waits until the server has done every request so far; false when one
    // of them failed.
    bool sync();
    // True when the window exists (a failure here does not count for sync).
    bool window_exists(unsigned long window);

private:
    std::unique_lock<std::mutex> hold_;
    Display *display_;
    XErrorHandler old_;
};

}  // namespace qor::desktop
