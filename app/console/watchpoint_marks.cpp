// The watchpoints' marks: the badges of watched cords and the displays of
// their messages, which the views draw, and the rows of the watchpoints
// window, redrawn when the debugger's tracing (which dims them) changes.
#include "app/console/console_services.h"
#include "app/console/wiretap.h"
#include "patcher/editing/editor_services.h"

#include <atomic>

#include "kernel/model/object_model.h"

namespace {

std::atomic<bool> g_redraw_due{false};

void redraw_due_run(void *) {
    // Cleared first: a request that comes meanwhile asks again.
    g_redraw_due.store(false, std::memory_order_release);
    wiretap_redraw();
}

}  // namespace

extern "C" long wiretap_redraw(void) {
    // Main thread: the list is changed only there. Indexed, so that nothing
    // is copied.
    const std::vector<qor::app::t_wiretap *> &list = qor::app::wiretap_list();
    for (size_t i = 0; i < list.size(); ++i)
        if (object *cord = list[i]->cord) jpatchline_notifychanged(reinterpret_cast<t_jpatchline *>(cord));
    qor::patcher::watchpoint_marks_redraw_run();
    qor::app::wiretap_window_redraw();
    return 0;
}

extern "C" long wiretap_redraw_soon(void) {
    if (g_redraw_due.load(std::memory_order_relaxed) || g_redraw_due.exchange(true, std::memory_order_acq_rel))
        return 0;
    static void *const run = qelem_new(nullptr, qor::kernel::as_method(redraw_due_run));
    if (run) qelem_set(run);
    return 0;
}
