// The front-to-back order of the program's top-level windows, as the window
// manager stacks them (its client list in stacking order, else the root
// window's children). Views are components: a window's content component,
// or the window itself when it shows none. Main thread only.
#pragma once

// Minimising all windows and bringing them all to the front are in
// qor_window_list.h.
#include "qor/qor_window_list.h"

extern "C" {

// The view of the window behind the view's window; null for the backmost
// window or a view in no listed window (no wrap-around).
void *cocoa_utils_nextwindow(void *view);
// The view of the window in front; for the frontmost window, the backmost
// one's (wraps around); null for a view in no listed window.
void *cocoa_utils_prevwindow(void *view);
// The frontmost and the backmost window's view; null without windows.
void *cocoa_utils_topwindow(void);
void *cocoa_utils_bottomwindow(void);
// Puts the view's window behind all others.
void cocoa_utils_lowerwindow(void *view);
// Zooming toggles the view's window between maximised and its size.
void cocoa_utils_zoom(void *view);

}  // extern "C"
