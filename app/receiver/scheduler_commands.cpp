// The receiver's scheduler, overdrive, quit and trace commands: overdrive and
// its nesting lock, the intervals and throttles of the main-thread pumps, the
// refresh rate, stopping and resuming the scheduler, suspending deferred
// loadbangs, quitting, and the editor's message-trace mode with its stepping
// commands. Legacy selectors are accepted and do nothing.
#include <algorithm>

#include "app/console/console_services.h"
#include "app/console/wiretap.h"
#include "app/pending_services.h"
#include "app/qor_receiver.h"
#include "app/receiver/receiver.h"
#include "app/shell/quit_road.h"
#include "files/preferences/preference_accessors.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "qor/qor.h"

namespace {

using qor::app::doc_mark;
using qor::app::receiver_addmethod;
using qor::app::receiver_reply_float;
using qor::app::receiver_reply_long;
using qor::kernel::as_method;

// --- Overdrive and its lock --------------------------------------------------------
// Code that must force overdrive on or off (the outside audio engine, trace
// mode) takes a lock; the value in force when the first lock was taken comes
// back with the last unlock. The values change on the main thread only.

long g_lock_count = 0;  // outstanding locks; an unlock without a lock leaves it at 0
char g_saved_overdrive = 0;

// The "overdrive" preference is the one way overdrive changes: its notifier
// switches the scheduler and records the value.
void set_overdrive(object *x, bool on) { object_attr_setlong(x, gensym("overdrive"), on ? 1 : 0); }

void overdrive_lock(object *x, long wanted) {
    const char in_force = qor::kernel::overdrive_flag();
    if (g_lock_count == 0) g_saved_overdrive = in_force;
    // A first lock that wants overdrive off turns it off; a nested one keeps
    // what is in force.
    const bool on = wanted != 0 || (g_lock_count != 0 && in_force != 0);
    ++g_lock_count;
    set_overdrive(x, on);
}

void overdrive_unlock(object *x, long flag) {
    if (g_lock_count == 0) return;  // nothing to undo
    --g_lock_count;
    const bool on = g_lock_count == 0 ? g_saved_overdrive != 0 : (qor::kernel::overdrive_flag() == 0 || flag == 0);
    set_overdrive(x, on);
}

long qor_lockoverdrive(t_qor *x, long wanted) {
    overdrive_lock(&x->ob, wanted);
    return 0;
}
long qor_unlockoverdrive_method(t_qor *x, long flag) {
    overdrive_unlock(&x->ob, flag);
    return 0;
}

void qor_preempt(t_qor *x, long on) { set_overdrive(&x->ob, on != 0); }
void qor_checkpreempt(t_qor *, symbol *name) { receiver_reply_long(name, qor::kernel::overdrive_wanted()); }

// --- Pump intervals, throttles and the refresh rate ------------------------------------
// Values out of range are ignored, not reported.

void qor_seteventinterval(t_qor *x, long ms) { object_attr_setlong(x, gensym("eventinterval"), ms > 0 ? ms : 0); }
void qor_geteventinterval(t_qor *x, symbol *name) { receiver_reply_long(name, x->eventinterval); }

void qor_setslop(t_qor *, double ms) {
    if (ms >= 1.0) sched_setslop(nullptr, ms);
}
void qor_getslop(t_qor *, symbol *name) { receiver_reply_float(name, sched_setslop(nullptr, -1.0)); }

void qor_setpollthrottle(t_qor *, long n) {
    if (n > 0) sched_setpollthrottle(n, nullptr);
}
void qor_getpollthrottle(t_qor *, symbol *name) { receiver_reply_long(name, sched_setpollthrottle(-1, nullptr)); }

void qor_setqueuethrottle(t_qor *, long n) {
    if (n > 0) sched_setqueuethrottle(n, nullptr);
}
void qor_getqueuethrottle(t_qor *, symbol *name) { receiver_reply_long(name, sched_setqueuethrottle(-1, nullptr)); }

void qor_setsysqelemthrottle(t_qor *, long n) {
    if (n > 0) sysqelem_setthrottle(n, nullptr);
}
void qor_getsysqelemthrottle(t_qor *, symbol *name) { receiver_reply_long(name, sysqelem_setthrottle(-1, nullptr)); }

// The rate is stored as given; touching the attribute tells its listeners
// (the application object, which times the system-queue pump by it).
void qor_refreshrate(t_qor *x, double fps) {
    if (fps == 0.0) return;
    qor::files::preference_refreshrate_store(fps);
    object_attr_touch(x, gensym("refreshrate"));
}
void qor_getrefreshrate(t_qor *, symbol *name) { receiver_reply_float(name, qor::files::preference_refreshrate()); }

// --- The scheduler and deferred loadbangs ---------------------------------------------------

void qor_stopscheduler(t_qor *, symbol *, long, atom *) { sched_stop(); }
void qor_resume(t_qor *, symbol *, long, atom *) { sched_restart(); }

t_qor_err qor_loadbangsuspend(t_qor *, symbol *, long, atom *, atom *rv) {
    if (rv) atom_setlong(rv, 0);
    loadbang_suspend();
    return 0;
}
t_qor_err qor_loadbangresume(t_qor *, symbol *, long, atom *, atom *rv) {
    if (rv) atom_setlong(rv, 0);
    loadbang_resume();
    return 0;
}

void qor_setautosteptime(t_qor *, long ms) { msg_debug_setautosteptime(ms); }

// A developer check of the scheduler's purge of calls whose owner is freed:
// none of these posts may ever appear.
void purge_post(t_string *owner, symbol *, short, atom *) { post("%s", string_getptr(owner)); }

void qor_testschedulepurge(t_qor *) {
    const auto post_later = as_method(purge_post);
    t_string *hello = string_new("hello");
    schedule_defer(hello, post_later, 1000000, nullptr, 0, nullptr);
    freeobject(&hello->ob);
    t_string *owners[] = {string_new("hello again"), string_new("hello"), string_new("again")};
    t_atom_long delay = 1000000;
    for (t_string *s : owners) {
        schedule_defer(s, post_later, delay, nullptr, 0, nullptr);
        delay += 1000000;
    }
    for (t_string *s : owners) freeobject(&s->ob);
}

// --- Quitting ------------------------------------------------------------------------------------

void quit_road(object *, symbol *, short, atom *) { wind_quit(); }

// The road always runs on the main thread, from the low-priority queue.
void qor_quit(t_qor *x, symbol *, long, atom *) { defer_low(x, as_method(quit_road), nullptr, 0, nullptr); }

// At once on the main thread; from any other thread, as soon as the main
// thread serves its queue.
void qor_quitnow(t_qor *x, symbol *, long, atom *) {
    if (systhread_ismainthread())
        wind_quit();
    else
        defer(x, as_method(quit_road), nullptr, 0, nullptr);
}

void qor_clean(t_qor *) { interface_wind_allclean(); }

void watched_process_ended(void *x) { defer_low(x, as_method(quit_road), nullptr, 0, nullptr); }
void free_watcher(t_sysprocesswatcher *watcher) { object_free(watcher); }

// Quits when the process with that id ends.
void qor_quitonprocessclose(t_qor *x, long pid) {
    t_sysprocesswatcher *watcher = sysprocesswatcher_new(pid, watched_process_ended, x);
    if (watcher) quittask_install(as_method(free_watcher), watcher);
}

// --- Trace mode: the editor's message debugger ----------------------------------------------
// The trace depth is the debugger's trace flag: the number of outstanding
// enables. While it is positive, overdrive is held off by a lock.

bool editor_target() { return (qor_target_flags_get() & (QOR_TARGET_EDITOR | QOR_TARGET_EDITOR_NODB)) != 0; }

void trace_disable(object *x) {
    const t_atom_long depth = msg_debug_gettraceflag();
    if (depth > 1) {
        msg_debug_settraceflag(depth - 1);
        return;
    }
    if (depth == 1) {
        // A stop in progress finishes on its own; the depth stays 1 until it has.
        if (msg_debug_canstep()) msg_debug_autocontinue();
        if (g_lock_count > 0) --g_lock_count;
        set_overdrive(x, g_lock_count > 0 || g_saved_overdrive != 0);
    }
    if (!msg_debug_intraceloop()) msg_debug_settraceflag(0);
}

void qor_traceenable(t_qor *x, symbol *, long argc, atom *argv) {
    if (!editor_target()) return;
    if (argc > 0 && argv && atom_getlong(argv) != 0) {
        const t_atom_long depth = msg_debug_gettraceflag();
        if (depth <= 0) overdrive_lock(&x->ob, 0);
        msg_debug_settraceflag(std::max<t_atom_long>(depth, 0) + 1);
    } else {
        trace_disable(&x->ob);
    }
    wiretap_redraw();
}

// Turns tracing off in the window's patcher and the patchers inside it; each
// traced patcher takes back its trace enable.
void tracing_off(object *window, void *) {
    if (object *patcher = object_attr_getobj(window, gensym("patcher"))) jpatcher_enabletracing(patcher, 0);
}

void qor_tracedisable(t_qor *, symbol *, long, atom *) {
    if (editor_target()) qor::app::each_window(tracing_off, nullptr);
}
void qor_disablealldebugging(t_qor *, long) { qor::app::each_window(tracing_off, nullptr); }
// Debug > Remove All Watchpoints (enabled while there are any).
void qor_removeallwiretaps(t_qor *, symbol *, long, atom *) { qor::app::wiretap_remove_all(); }

void qor_tracestep(t_qor *, symbol *, long, atom *) {
    if (editor_target()) msg_debug_step();
}
void qor_tracecontinue(t_qor *, symbol *, long, atom *) {
    if (editor_target()) msg_debug_continue();
}
void qor_traceabort(t_qor *, symbol *, long, atom *) {
    if (editor_target()) msg_debug_abort();
}
void qor_tracepause(t_qor *, symbol *, long, atom *) {
    if (editor_target()) msg_debug_pause();
}
void qor_traceautostep(t_qor *, long on) {
    if (editor_target()) msg_debug_setautostep(on);
}

// --- Legacy selectors: accepted, without effect ---------------------------------------------

void legacy(t_qor *) {}
void legacy_long(t_qor *, long) {}
void legacy_two(t_qor *, long, long) {}
void legacy_atoms(t_qor *, symbol *, long, atom *) {}

}  // namespace

namespace qor::app {

void scheduler_commands_add(qorclass *c) {
    const doc_mark doc = doc_mark::documented, undoc = doc_mark::undocumented, none = doc_mark::unmarked;
    receiver_addmethod(c, undoc, as_method(legacy), "v2");
    receiver_addmethod(c, undoc, as_method(legacy_atoms), "qor", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(legacy_atoms), "brz", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(legacy_atoms), "dsp", ARG_ATOMS);
    receiver_addmethod(c, undoc, as_method(legacy_long), "int", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(legacy_long), "stop", ARG_DEFLONG);
    receiver_addmethod(c, doc, as_method(qor_preempt), "preempt", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_lockoverdrive), "lockoverdrive", ARG_DIRECT);
    receiver_addmethod(c, undoc, as_method(qor_unlockoverdrive_method), "unlockoverdrive", ARG_DIRECT);
    receiver_addmethod(c, doc, as_method(qor_checkpreempt), "checkpreempt", ARG_SYM);
    receiver_addmethod(c, undoc, as_method(qor_quitnow), "quitnow", ARG_ATOMS);
    receiver_addmethod(c, doc, as_method(qor_quit), "quit", ARG_ATOMS);
    receiver_addmethod(c, doc, as_method(qor_clean), "clean");
    receiver_addmethod(c, undoc, as_method(legacy_long), "write", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(legacy), "start");
    receiver_addmethod(c, undoc, as_method(legacy_long), "granularity", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(legacy), "enabledspstatus");
    receiver_addmethod(c, doc, as_method(qor_seteventinterval), "seteventinterval", ARG_LONG);
    receiver_addmethod(c, doc, as_method(qor_geteventinterval), "geteventinterval", ARG_SYM);
    receiver_addmethod(c, doc, as_method(qor_setslop), "setslop", ARG_FLOAT);
    receiver_addmethod(c, doc, as_method(qor_getslop), "getslop", ARG_SYM);
    receiver_addmethod(c, doc, as_method(qor_setpollthrottle), "setpollthrottle", ARG_LONG);
    receiver_addmethod(c, doc, as_method(qor_getpollthrottle), "getpollthrottle", ARG_SYM);
    receiver_addmethod(c, doc, as_method(qor_setqueuethrottle), "setqueuethrottle", ARG_LONG);
    receiver_addmethod(c, doc, as_method(qor_getqueuethrottle), "getqueuethrottle", ARG_SYM);
    receiver_addmethod(c, doc, as_method(qor_setsysqelemthrottle), "setsysqelemthrottle", ARG_LONG);
    receiver_addmethod(c, doc, as_method(qor_getsysqelemthrottle), "getsysqelemthrottle", ARG_SYM);
    receiver_addmethod(c, doc, as_method(qor_refreshrate), "refreshrate", ARG_FLOAT);
    // Without a name the rate goes nowhere, silently.
    receiver_addmethod(c, doc, as_method(qor_getrefreshrate), "getrefreshrate", ARG_DEFSYM);
    receiver_addmethod(c, undoc, as_method(legacy_long), "portenforce", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_quitonprocessclose), "quitonprocessclose", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_loadbangsuspend), "loadbangsuspend", ARG_ATOMSRET);
    receiver_addmethod(c, undoc, as_method(qor_loadbangresume), "loadbangresume", ARG_ATOMSRET);
    receiver_addmethod(c, none, as_method(legacy_two), "setillustrationmode", ARG_LONG, ARG_LONG);
    receiver_addmethod(c, none, as_method(qor_setautosteptime), "setautosteptime", ARG_LONG);
    receiver_addmethod(c, undoc, as_method(qor_testschedulepurge), "testschedulepurge");
    receiver_addmethod(c, none, as_method(qor_stopscheduler), "stopscheduler", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_resume), "resume", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_traceenable), "traceenable", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_tracedisable), "tracedisable", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_tracestep), "tracestep", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_tracecontinue), "tracecontinue", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_traceabort), "traceabort", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_tracepause), "tracepause", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_traceautostep), "traceautostep", ARG_LONG);
    receiver_addmethod(c, none, as_method(qor_disablealldebugging), "disablealldebugging", ARG_LONG);
    receiver_addmethod(c, none, as_method(qor_removeallwiretaps), "removeallwiretaps", ARG_ATOMS);
}

}  // namespace qor::app

extern "C" long qor_unlockoverdrive(void *, long flag) {
    overdrive_unlock(qor_receiver(), flag);
    return 0;
}
