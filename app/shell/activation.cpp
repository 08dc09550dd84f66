// The scheduler's user-interface hooks: the notices sent when another
// program comes to the front and when this one comes back, and the test
// with which the user stops the scheduler from the keyboard.
#include <atomic>

#include "app/qor_receiver.h"
#include "app/shell/shell.h"
#include "app/pending_services.h"
#include "platform/desktop.h"
#include "kernel/model/obex.h"
#include "qor/qor.h"
#include "qor/qor_scheduler.h"

namespace {

using qor::kernel::as_method;

// The scheduler's view of the program being in front; main thread.
std::atomic<bool> g_sched_suspended{false};
// Set while a file dialog is open; Control-period is then the dialog's.
std::atomic<bool> g_ignore_cmdperiod{false};
// The outlet that an object wanting the notices stores in "##suspend##".
void *g_suspend_outlet = nullptr;

void send_to_suspend_outlet(long value) {
    if (g_suspend_outlet) outlet_int(g_suspend_outlet, value);
}

void notify_suspend(void *, symbol *, short, atom *) { sched_notifysuspend(); }
void notify_resume(void *, symbol *, short, atom *) { sched_notifyresume(); }

}  // namespace

namespace qor::app {

void ignore_cmdperiod_set(bool on) { g_ignore_cmdperiod.store(on); }
bool ignore_cmdperiod() { return g_ignore_cmdperiod.load(); }

}  // namespace qor::app

extern "C" {

void sched_notifysuspend(void) { send_to_suspend_outlet(0); }
void sched_notifyresume(void) { send_to_suspend_outlet(1); }

void sched_notifyappsuspended(void) {
    if (qor::kernel::kernel_debug()) post("sched_notifyappsuspended");
    g_sched_suspended.store(true);
    defer_low(nullptr, as_method(notify_suspend), nullptr, 0, nullptr);
}

void sched_notifyappresumed(void) {
    if (qor::kernel::kernel_debug()) post("sched_notifyappresumed");
    g_sched_suspended.store(false);
    defer_low(nullptr, as_method(notify_resume), nullptr, 0, nullptr);
}

char sched_shouldstop(void) {
    if (g_sched_suspended.load() || g_ignore_cmdperiod.load()) return 0;
    object *qor = qor::app::bound_receiver();
    if (qor && object_attr_getlong(qor, gensym("disableschedstop"))) return 0;
    return cocoa_utils_cmdperioddown() ? 1 : 0;
}

void sched_ui_init(void) {
    gensym("##suspend##")->binding = &g_suspend_outlet;
    sched_set_schedshouldstopmethod(sched_shouldstop);
}

}  // extern "C"
