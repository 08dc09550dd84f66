// The console windows as the application reaches them: the standalone
// console, its patcher, and the sidebar console filtered on one object.
// The console controller (editor layer) fills the table when the library
// loads; while it is empty the console is the terminal only: nothing opens.
#pragma once

#include "qor/qor.h"

namespace qor::app {

struct console_window_calls {
    // Opens the standalone console; 0, or -1 when none opens.
    long (*show_standalone)(bool from_interface) = nullptr;
    object *(*standalone_patcher)() = nullptr;
    void (*show_output)(object *x) = nullptr;
};
void console_window_set(const console_window_calls &calls);
const console_window_calls &console_window_get();

}  // namespace qor::app

extern "C" {

// The sidebar console of the object's window, filtered on the object.
void qorwindow_showoutput(object *x);
long qorwindowcontroller_showstandalone(void);
// As above, from the Window menu: with Option held an open console moves to
// the main display.
long qorwindowcontroller_showstandalone_frominterface(void);
// The standalone console's patcher, or null.
object *qorwindowcontroller_getstandalonepatcher(void);

}  // extern "C"
