// A client of the test's own that interns the window-manager atoms the
// toolkit only looks up, and keeps them for the life of the test: a bare X
// server has none, and drops them with its last client.
#pragma once

#include <X11/Xlib.h>

namespace qor::test {

// The connection holding them (close it with XCloseDisplay when done), or
// null when the display cannot be opened.
inline Display *hold_window_manager_atoms(const char *display_name) {
    Display *d = XOpenDisplay(display_name);
    if (d)
        for (const char *a :
             {"KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE",
              "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS",
              "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
              "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS", "CLIPBOARD", "TARGETS", "UTF8_STRING"})
            XInternAtom(d, a, False);
    return d;
}

}  // namespace qor::test
