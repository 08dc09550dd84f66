// The window layer's side of quitting: the quit road, which asks every
// window to close and only then lets the application quit, marking windows
// clean, and the patcher that a message for the front window goes to.
#pragma once

#include "qor/qor.h"

extern "C" {

// The quit road. Runs on the main thread; a second road while one runs
// returns at once.
void wind_quit(void);
// Marks every window's patcher not dirty: what the window class's "iterate"
// returns, or null when there is no window class.
void *wind_allclean(void);
// Marks the window's patcher not dirty.
void wind_clean(object *wind);
// The patcher of the front window when it shows one, else the console's.
object *jpatcher_frontmost_or_qorwindow(void);

}  // extern "C"

namespace qor::app {

// Calls fn(window, arg) for every top-level window through the window
// class's "iterate" (class "jwind", name space "nobox"); what "iterate"
// returns, or null when there is no window class yet.
void *each_window(void (*fn)(object *window, void *arg), void *arg);

}  // namespace qor::app
