/*
 * Forwards the console window entry points to the functions last installed in one shared table.
 * While an entry is unset, its caller gets nothing, -1 or null, so the calls work before a window
 * layer exists.
 */
#include "app/console/console_window.h"

namespace qor::app {

namespace {
// A function-local static is built on first use, so the table can be filled during another file's
// static initialization.
console_window_calls &table() {
    static console_window_calls calls;
    return calls;
}
}  // namespace

void console_window_set(const console_window_calls &calls) { table() = calls; }
const console_window_calls &console_window_get() { return table(); }

}  // namespace qor::app

using qor::app::console_window_get;

extern "C" {

void qorwindow_showoutput(object *x) {
    if (auto show = console_window_get().show_output) show(x);
}

long qorwindowcontroller_showstandalone(void) {
    auto show = console_window_get().show_standalone;
    return show ? show(false) : -1;
}

long qorwindowcontroller_showstandalone_frominterface(void) {
    auto show = console_window_get().show_standalone;
    return show ? show(true) : -1;
}

object *qorwindowcontroller_getstandalonepatcher(void) {
    auto patcher = console_window_get().standalone_patcher;
    return patcher ? patcher() : nullptr;
}

}  // extern "C"
