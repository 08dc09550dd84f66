// X protocol errors that must not end the program. Xlib's default handler
// prints the error and exits, and any request about a window that another
// client unmapped or destroyed meanwhile fails that way: the toolkit's focus
// request answering the window manager, just as the window is minimised, is
// one. The toolkit replaces that handler only when it runs as the
// application; started any other way, nobody does.
#pragma once

struct _XDisplay;

namespace qor::platform::x11 {

// Where Xlib's default handler is in place, puts one that drops the error
// instead; a handler someone else installed (the toolkit's) stays. Cheap and
// safe to call again, from any thread.
void keep_errors_nonfatal();

// A connection of the caller's own to the named display ($DISPLAY for null),
// with keep_errors_nonfatal in force; null without a server.
_XDisplay *open_connection(const char *name);

// While it lives, errors of the requests made on the display are dropped
// (one made just now by the toolkit's connection may not be on the server
// yet); at its end the requests are synced and the previous handler is back.
class quiet_errors {
public:
    explicit quiet_errors(_XDisplay *display);
    ~quiet_errors();
    quiet_errors(const quiet_errors &) = delete;
    quiet_errors &operator=(const quiet_errors &) = delete;

private:
    using handler = void (*)();  // Xlib's handler type, kept opaque here
    _XDisplay *display_;
    handler previous_;
};

}  // namespace qor::platform::x11
