// The watchpoints' marks: the badges of watched cords and the displays of
// their messages, which the views draw, redrawn when the debugger's tracing
// (which dims them) changes.
#include "app/console/console_services.h"
#include "patcher/editing/editor_services.h"

extern "C" long wiretap_redraw(void) {
    qor::patcher::watchpoint_marks_redraw_run();
    return 0;
}
