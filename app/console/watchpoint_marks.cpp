// The watchpoints' marks: the badges of watched cords and the displays of
// their messages, which the views draw, and the rows of the watchpoints
// window, redrawn when the debugger's tracing (which dims them) changes.
#include "app/console/console_services.h"
#include "app/console/wiretap.h"
#include "patcher/editing/editor_services.h"

extern "C" long wiretap_redraw(void) {
    for (qor::app::t_wiretap *w : qor::app::wiretap_list())
        if (w->cord) jpatchline_notifychanged(reinterpret_cast<t_jpatchline *>(w->cord));
    qor::patcher::watchpoint_marks_redraw_run();
    qor::app::wiretap_window_redraw();
    return 0;
}
